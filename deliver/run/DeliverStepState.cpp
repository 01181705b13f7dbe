/*
 * Builds the failed state with its text, and the starting map in which each step has an entry set
 * to pending.
 */
#include "DeliverStepState.h"

#include <utility>

DeliverStepState DeliverStepState::failed(std::string text)
{
    DeliverStepState state(Kind::failed);
    state.m_failureText = std::move(text);
    return state;
}

DeliverStepStates initialStepStates()
{
    DeliverStepStates states;
    for (DeliverStep step : DeliverStep::allCases())
        states.emplace(step, DeliverStepState::pending());
    return states;
}
