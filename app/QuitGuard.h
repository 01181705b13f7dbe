#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What happens between the user's asking to quit (File → Quit, the window's close button, the
// system's Quit) and the window going: steps that may each hold the window, and with it a running
// event loop, until they are done. In order:
//   SavingRuns      the runs whose delivery-log rows are still on their way are let finish
//                   (running validations stop; a row may wait for another program's lock);
//   TellingUnsaved  the runs whose rows could not be saved are named in the window's alert,
//                   until the user has read it;
//   Closing         every step is done: the window goes (and with the last window, the program).
// A step with nothing to do is passed at once. The question asked while a delivery is at work
// (QuitQuestion) comes before them, in the window: only its Quit leads here. One per window (per
// QML engine); GUI thread only.
class QuitGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    // "Saving the last run to the delivery log…", while SavingRuns.
    Q_PROPERTY(QString savingText READ savingText NOTIFY savingTextChanged)

public:
    enum Stage
    {
        NotQuitting,
        SavingRuns,
        TellingUnsaved,
        Closing
    };
    Q_ENUM(Stage)

    explicit QuitGuard(QObject *parent = nullptr);
    ~QuitGuard() override;

    Stage stage() const { return m_stage; }
    QString savingText() const;

    // The window asks this when it is about to close: true once every step is done, so it may go;
    // otherwise the steps begin (or go on) and it stays until readyToClose().
    Q_INVOKABLE bool mayClose();

signals:
    void stageChanged();
    void savingTextChanged();
    // Every step is done: the window is to close now.
    void readyToClose();

private:
    // Enters the next step after the current one that has something to do.
    void advance();
    void setStage(Stage stage);

    Stage m_stage = NotQuitting;
};
