#pragma once

#include "Ext2DepsStatus.h"
#include "SetupSheetTexts.h"
#include "ToolPaths.h"
#include "Utf8StreamDecoder.h"

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QProcess;

// The state of one presentation of the drive-tool setup sheet: which tools are installed, the
// installer script beside the application and its run, and the terminal instructions. The sheet
// makes a fresh one each time it is shown, so each presentation checks the tools and looks for
// the script again. GUI thread only.
class SetupSheetViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)
    // One map per tool, top to bottom: name, purpose, installed, and command, note, linkTitle,
    // linkURL ("" / empty URL when the row has none).
    Q_PROPERTY(QVariantList rows READ rowsForView NOTIFY statusChanged)
    Q_PROPERTY(bool allInstalled READ allInstalled NOTIFY statusChanged)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY installStateChanged)
    Q_PROPERTY(bool installFinished READ installFinished NOTIFY installStateChanged)
    Q_PROPERTY(QString installLog READ installLog NOTIFY installLogChanged)
    Q_PROPERTY(QUrl installScriptURL READ installScriptURL CONSTANT)
    // The log area shows from the start of an installer run on.
    Q_PROPERTY(bool showsInstallLog READ showsInstallLog NOTIFY installStateChanged)
    // The log, or "Starting installer…" while it is empty.
    Q_PROPERTY(QString installLogText READ installLogText NOTIFY installLogChanged)
    // The installer is offered once the script is found and the FUSE layer is installed.
    Q_PROPERTY(bool offersInstall READ offersInstall NOTIFY statusChanged)
    Q_PROPERTY(QString installButtonTitle READ installButtonTitle NOTIFY installStateChanged)
    Q_PROPERTY(QString installButtonSymbol READ installButtonSymbol NOTIFY installStateChanged)
    Q_PROPERTY(bool terminalInstructionsShown READ terminalInstructionsShown NOTIFY
                   terminalInstructionsShownChanged)
    Q_PROPERTY(QString terminalInstructions READ terminalInstructions CONSTANT)
    Q_PROPERTY(QString terminalCommands READ terminalCommands CONSTANT)

public:
    // Where a sheet looks: the tool table and the executable beside which the script lies.
    struct Environment
    {
        ToolPaths tools;
        QString executablePath;
    };

    static constexpr auto kScriptName = "install_tools.sh";
    static constexpr auto kShell = "/bin/bash";

    // A sheet of the real system, or of the environment set by setSheetEnvironment().
    explicit SetupSheetViewModel(QObject *parent = nullptr);
    SetupSheetViewModel(Environment environment, SetupSheetTexts texts, QObject *parent = nullptr);
    // A script still running goes on to its end; its output is no longer shown.
    ~SetupSheetViewModel() override;

    // What the sheets that QML makes look at; nullopt (the default) for this system and this
    // executable. For tests, which point sheets at a temporary root.
    static void setSheetEnvironment(std::optional<Environment> environment);
    static Environment systemEnvironment();

    // The installer script beside the executable, or an empty URL. In a macOS bundle the
    // bundle's own folder and the folder that holds it come before the executable's folder.
    static QUrl findInstallScript(const QString &executablePath,
                                  SetupSheetTexts::Platform platform);

    bool isPresented() const { return m_isPresented; }
    Ext2DepsStatus status() const { return m_status; }
    std::array<DepRow, 3> rows() const { return m_texts.rows(m_status); }
    QVariantList rowsForView() const;
    bool allInstalled() const { return m_status.allPresent(); }
    bool isInstalling() const { return m_isInstalling; }
    bool installFinished() const { return m_installFinished; }
    QString installLog() const { return m_installLog; }
    QUrl installScriptURL() const { return m_installScriptURL; }
    bool showsInstallLog() const { return m_isInstalling || m_installFinished; }
    QString installLogText() const;
    bool offersInstall() const { return !m_installScriptURL.isEmpty() && m_status.macFUSE; }
    QString installButtonTitle() const;
    QString installButtonSymbol() const;
    bool terminalInstructionsShown() const { return m_terminalInstructionsShown; }
    QString terminalInstructions() const { return m_texts.terminalInstructions(); }
    QString terminalCommands() const { return m_texts.commands(); }

    // Reads the tool status again; after an installer run that left every tool installed, the log
    // ends with the confirmation.
    Q_INVOKABLE void recheck();
    // Runs the script (with /bin/bash), its output streaming into the log. Ignored while a run
    // is going on.
    Q_INVOKABLE void startInstall(const QUrl &scriptURL);
    // Takes one chunk of the script's output; a character split between chunks is kept whole.
    void appendInstallerOutput(QByteArrayView chunk);

    // The terminal instructions alert: shown, then closed by "Copy Commands" (which puts the
    // commands alone on the clipboard) or by "Close".
    Q_INVOKABLE void showTerminalInstructions();
    Q_INVOKABLE void copyCommands();
    Q_INVOKABLE void closeTerminalInstructions();

    // Closes the sheet.
    Q_INVOKABLE void dismiss();

signals:
    void isPresentedChanged();
    void statusChanged();
    void installStateChanged();
    void installLogChanged();
    void terminalInstructionsShownChanged();

private:
    void runInstaller(const QString &scriptPath);
    void readInstallerOutput();
    void endInstallerRun();
    void appendToLog(const QString &text);
    void setTerminalInstructionsShown(bool shown);

    Environment m_environment;
    SetupSheetTexts m_texts;
    bool m_isPresented = true;
    Ext2DepsStatus m_status;
    bool m_isInstalling = false;
    QString m_installLog;
    bool m_installFinished = false;
    QUrl m_installScriptURL;
    bool m_terminalInstructionsShown = false;
    QPointer<QProcess> m_process;
    Utf8StreamDecoder m_decoder;
};
