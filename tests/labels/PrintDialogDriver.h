#pragma once

// Works the next print dialog once it is up, as a user would: notes what it offers (the printer
// it proposes, the printers listed, the page, whether the paper size and the page range can be
// seen), picks a printer or a file, runs a step while it is open, then prints or cancels. Gives up
// after a few seconds, closing whatever modal window is open.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <functional>

class PrintDialogDriver
{
public:
    // What the dialog showed when it came up.
    struct Seen
    {
        bool shown = false;
        QString proposedPrinter;
        QStringList printers;
        QSizeF page;
        QString fileName;
        bool paperSizeOffered = false;
        bool pageRangeShown = false;
    };

    static constexpr auto kPrintToFile = "Print to File (PDF)";

    PrintDialogDriver &choose(const QString &printer)
    {
        m_printer = printer;
        return *this;
    }
    // "Print to File (PDF)" into this file.
    PrintDialogDriver &saveTo(const QString &file)
    {
        m_printer = QString::fromLatin1(kPrintToFile);
        m_file = file;
        return *this;
    }
    PrintDialogDriver &whileOpen(std::function<void()> step)
    {
        m_whileOpen = std::move(step);
        return *this;
    }
    PrintDialogDriver &cancel()
    {
        m_confirm = false;
        return *this;
    }

    // Starts watching for the dialog; call before the code under test opens it.
    void arm()
    {
        m_ticks = 0;
        m_seen = {};
        m_timer.setInterval(20);
        m_timer.callOnTimeout([this] { tick(); });
        m_timer.start();
    }

    const Seen &seen() const { return m_seen; }

private:
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog) {
            if (++m_ticks > 250) {
                if (modal)
                    modal->close();
                m_timer.stop();
            }
            return;
        }
        m_timer.stop();
        m_seen.shown = true;
        m_seen.page = dialog->printer()->pageLayout().fullRectPoints().size();
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        if (printers) {
            m_seen.proposedPrinter = printers->currentText();
            for (int i = 0; i < printers->count(); ++i) {
                if (!printers->itemText(i).isEmpty())
                    m_seen.printers.append(printers->itemText(i));
            }
        }
        if (auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
            m_seen.fileName = file->text();
        if (auto *properties = dialog->findChild<QPushButton *>(QStringLiteral("properties")))
            m_seen.paperSizeOffered = properties->isVisible();
        // The copies and page range sit under "Options >>": opened, is a range offered?
        for (auto *button : dialog->findChildren<QPushButton *>()) {
            if (button->text().contains(QStringLiteral("Options")))
                button->click();
        }
        if (auto *range = dialog->findChild<QGroupBox *>(QStringLiteral("gbPrintRange")))
            m_seen.pageRangeShown = range->isVisible();

        if (printers && !m_printer.isEmpty())
            printers->setCurrentIndex(printers->findText(m_printer));
        if (!m_file.isEmpty()) {
            if (auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
                file->setText(m_file);
        }
        if (m_whileOpen)
            m_whileOpen();
        m_confirm ? dialog->accept() : dialog->reject();
    }

    QTimer m_timer;
    int m_ticks = 0;
    QString m_printer;
    QString m_file;
    std::function<void()> m_whileOpen;
    bool m_confirm = true;
    Seen m_seen;
};
