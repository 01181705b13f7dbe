/*
 * Backs a sheet that reports which drive tools are installed and runs a shell script to install
 * the others. The constructor takes a first tool status and looks for the script; startInstall()
 * resets the log and hands over to runInstaller(), whose process signals feed
 * readInstallerOutput() and close with endInstallerRun(). Output passes through m_decoder into the
 * log, and the end of a run leads back to recheck(), which compares a new status with the shown
 * one. A script that outlives the sheet is cut loose by the destructor and finishes by itself.
 */
#include "SetupSheetViewModel.h"

#include "Ext2Manager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <utility>

namespace {

// Handed out by reference so that setSheetEnvironment() can replace the value in place; it is
// empty until then.
std::optional<SetupSheetViewModel::Environment> &sheetEnvironment()
{
    static std::optional<SetupSheetViewModel::Environment> environment;
    return environment;
}

QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

} // namespace

// The environment is copied into the sheet here, so a later setSheetEnvironment() affects only
// sheets made after it.
SetupSheetViewModel::SetupSheetViewModel(QObject *parent)
    : SetupSheetViewModel(sheetEnvironment().value_or(systemEnvironment()),
                          SetupSheetTexts::platformTexts(), parent)
{}

// The status and the script URL are computed from m_environment and m_texts, so those two must
// stay declared ahead of them in the class: members are initialised in declaration order.
SetupSheetViewModel::SetupSheetViewModel(Environment environment, SetupSheetTexts texts,
                                         QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_texts(std::move(texts)),
      m_status(Ext2Manager::checkDependencies(m_environment.tools)),
      m_installScriptURL(findInstallScript(m_environment.executablePath, m_texts.platform))
{}

SetupSheetViewModel::~SetupSheetViewModel()
{
    if (!m_process)
        return;
    // Stopping the script could leave a package half installed: it runs on to its end without
    // the sheet, and then goes away.
    QProcess *process = m_process;
    // Cut first, so no signal of the process reaches a sheet that is being destroyed.
    process->disconnect(this);
    // As a child the process would be deleted with the sheet, and deleting a running QProcess
    // kills it.
    process->setParent(nullptr);
    // Output is still read and thrown away, otherwise it would pile up in the process object's
    // buffer.
    connect(process, &QProcess::readyReadStandardOutput, process,
            [process] { process->readAllStandardOutput(); });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A process that fails to start never emits finished, so this case needs its own deletion.
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
}

void SetupSheetViewModel::setSheetEnvironment(std::optional<Environment> environment)
{
    sheetEnvironment() = std::move(environment);
}

SetupSheetViewModel::Environment SetupSheetViewModel::systemEnvironment()
{
    return {ToolPaths::platform(), QCoreApplication::applicationFilePath()};
}

// Candidates are tried in order and the first regular file wins. For
// /Applications/X.app/Contents/MacOS/X on macOS these are /Applications/X.app/install_tools.sh,
// then /Applications/install_tools.sh, then the one in the MacOS folder itself.
QUrl SetupSheetViewModel::findInstallScript(const QString &executablePath,
                                            SetupSheetTexts::Platform platform)
{
    if (executablePath.isEmpty())
        return {};
    const QString folder = QFileInfo(executablePath).absolutePath();
    const QString name = QString::fromLatin1(kScriptName);
    QStringList candidates;
    // A bundle's executable lies in <App>.app/Contents/MacOS. Elsewhere there is no bundle, and
    // the folders above the executable's are not the application's.
    if (platform == SetupSheetTexts::Platform::macOS)
        candidates << u"../../"_qs + name << u"../../../"_qs + name;
    candidates << name;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString path = QDir::cleanPath(folder + u'/' + candidate);
        if (QFileInfo(path).isFile())
            return QUrl::fromLocalFile(path);
    }
    return {};
}

QVariantList SetupSheetViewModel::rowsForView() const
{
    QVariantList list;
    for (const DepRow &row : rows()) {
        list.append(QVariantMap{
            {u"name"_qs, row.name},
            {u"purpose"_qs, row.purpose},
            {u"installed"_qs, row.installed},
            {u"command"_qs, orEmpty(row.command)},
            {u"note"_qs, orEmpty(row.note)},
            {u"linkTitle"_qs, row.link ? row.link->title : QString()},
            {u"linkURL"_qs, row.link ? row.link->url : QUrl()},
        });
    }
    return list;
}

QString SetupSheetViewModel::installLogText() const
{
    return m_installLog.isEmpty() ? u"Starting installer…"_qs : m_installLog;
}

QString SetupSheetViewModel::installButtonTitle() const
{
    return m_isInstalling ? u"Installing…"_qs : u"Install the Rest"_qs;
}

QString SetupSheetViewModel::installButtonSymbol() const
{
    return m_isInstalling ? u"ellipsis.circle"_qs : u"arrow.down.circle.fill"_qs;
}

// The confirmation is tied to m_installFinished, so a recheck before any run has ended, or during
// a new one, leaves the log alone.
void SetupSheetViewModel::recheck()
{
    const Ext2DepsStatus status = Ext2Manager::checkDependencies(m_environment.tools);
    if (status != m_status) {
        m_status = status;
        emit statusChanged();
    }
    if (m_status.allPresent() && m_installFinished)
        appendToLog(u"\n✓ All dependencies confirmed. You're ready to go!"_qs);
}

void SetupSheetViewModel::startInstall(const QUrl &scriptURL)
{
    // An empty URL is not a local file either, so a sheet that found no script ends here.
    if (m_isInstalling || !scriptURL.isLocalFile())
        return;
    m_isInstalling = true;
    m_installFinished = false;
    m_installLog.clear();
    // A new decoder drops any bytes an earlier run left in the middle of a character.
    m_decoder = Utf8StreamDecoder();
    emit installStateChanged();
    emit installLogChanged();
    runInstaller(scriptURL.toLocalFile());
}

void SetupSheetViewModel::runInstaller(const QString &scriptPath)
{
    // One pipe for standard output and standard error, read on this thread as it fills.
    auto *process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this,
            &SetupSheetViewModel::readInstallerOutput);
    // Whatever the script's exit status, the run ends the same way: the status is read again.
    connect(process, &QProcess::finished, this, &SetupSheetViewModel::endInstallerRun);
    // When bash cannot be started there is no finished signal; without this branch m_isInstalling
    // would stay true and block every later run.
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            endInstallerRun();
    });
    // The script is an argument of bash, so it needs no execute permission, and spaces in its path
    // need no quoting.
    process->start(QString::fromLatin1(kShell), {scriptPath});
    // Nothing is typed into the script: a command that asks for input reads end-of-file at once.
    process->closeWriteChannel();
}

void SetupSheetViewModel::readInstallerOutput()
{
    if (m_process)
        appendInstallerOutput(m_process->readAllStandardOutput());
}

void SetupSheetViewModel::appendInstallerOutput(QByteArrayView chunk)
{
    appendToLog(m_decoder.decode(chunk));
}

// The order matters: the remaining output is read while m_process is still set, then the decoder
// is flushed, and m_installFinished is true before recheck() tests it. A second call finds
// m_process null and does nothing.
void SetupSheetViewModel::endInstallerRun()
{
    if (!m_process)
        return;
    readInstallerOutput();
    appendToLog(m_decoder.finish());
    // This runs inside a signal of the process itself, so deletion has to wait for the event loop.
    m_process->deleteLater();
    m_process = nullptr;
    m_isInstalling = false;
    m_installFinished = true;
    emit installStateChanged();
    recheck();
}

void SetupSheetViewModel::appendToLog(const QString &text)
{
    // A chunk can decode to nothing, for example the first byte of a two-byte character, and then
    // no change is announced.
    if (text.isEmpty())
        return;
    m_installLog += text;
    emit installLogChanged();
}

void SetupSheetViewModel::showTerminalInstructions()
{
    setTerminalInstructionsShown(true);
}

void SetupSheetViewModel::copyCommands()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(terminalCommands());
    setTerminalInstructionsShown(false);
}

void SetupSheetViewModel::closeTerminalInstructions()
{
    setTerminalInstructionsShown(false);
}

void SetupSheetViewModel::setTerminalInstructionsShown(bool shown)
{
    if (m_terminalInstructionsShown == shown)
        return;
    m_terminalInstructionsShown = shown;
    emit terminalInstructionsShownChanged();
}

// Nothing sets m_isPresented back to true, so a dismissed sheet stays dismissed and
// isPresentedChanged is emitted at most once.
void SetupSheetViewModel::dismiss()
{
    if (!m_isPresented)
        return;
    m_isPresented = false;
    emit isPresentedChanged();
}
