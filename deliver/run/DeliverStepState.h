#pragma once

#include "DeliverStep.h"

#include <map>
#include <string>

// Where one step of a delivery stands. Readers tell the states apart by kind(); a failed step
// carries the text the views show for it.
class DeliverStepState
{
public:
    enum class Kind
    {
        failed,
        pending,
        running,
        done
    };

    DeliverStepState() = default; // pending

    static DeliverStepState failed(std::string text);
    static DeliverStepState pending() { return DeliverStepState(Kind::pending); }
    static DeliverStepState running() { return DeliverStepState(Kind::running); }
    static DeliverStepState done() { return DeliverStepState(Kind::done); }

    Kind kind() const { return m_kind; }
    // The failure's text; empty for the other kinds.
    const std::string &failureText() const { return m_failureText; }

private:
    explicit DeliverStepState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::pending;
    std::string m_failureText;
};

// The state of every step, ordered by step.
using DeliverStepStates = std::map<DeliverStep, DeliverStepState>;

// All seven steps pending; made afresh for each new model and each new run.
DeliverStepStates initialStepStates();
