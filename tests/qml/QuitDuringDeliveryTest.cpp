// Quitting the real window (its close button, File → Quit) while a delivery is at work asks
// first, with Cancel the default: Cancel keeps the window and the delivery, Quit lets the window
// go. With nothing at work it goes at once.
#include "DeliverFixture.h"

#if CORVELLA_SMOKE_DELIVER && CORVELLA_SMOKE_APP_WINDOW

#include "../QStringPrinting.h"
#include "../deliver/HeldPrompt.h"
#include "SmokeHarness.h"

#include "DeliverViewModel.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace deliverfixture;

class QuitDuringDelivery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SmokeHarness::takeMessages();
        h = std::make_unique<SmokeHarness>();
        ASSERT_TRUE(h->load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
        question = h->find(QStringLiteral("quitQuestion"));
        ASSERT_NE(question, nullptr);
    }
    void TearDown() override
    {
        h.reset(); // a held run is refused and ends with it
        EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
    }

    bool windowShown() const { return h->window() && h->window()->isVisible(); }
    bool asked() const { return question->property("opened").toBool(); }
    QQuickItem *inQuestion(const char *name) const
    {
        for (const char *part : {"contentItem", "footer"}) {
            auto *root = question->property(part).value<QQuickItem *>();
            if (auto *found = qobject_cast<QQuickItem *>(findObject(root, QLatin1String(name))))
                return found;
        }
        return nullptr;
    }
    void closeWindow()
    {
        h->window()->close();
        h->settle();
    }
    void pressQuit()
    {
        QTest::keyClick(h->window(), Qt::Key_Q, Qt::ControlModifier);
        h->settle();
    }
    void waitClosed()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !asked(); }, 3000));
        h->settle();
    }

    std::unique_ptr<SmokeHarness> h;
    QObject *question = nullptr;
};

TEST_F(QuitDuringDelivery, AsksFirstAndCancelKeepsTheWindowAndTheDelivery)
{
    chooseSourceAndDisk(*h);
    startHeldRun(*h); // its format waits at the password prompt
    DeliverViewModel *vm = viewModel(*h);
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(vm->isRunning());

    closeWindow();
    EXPECT_TRUE(windowShown());
    ASSERT_TRUE(asked());
    EXPECT_EQ(inQuestion("alertMessage")->property("text").toString(),
              QStringLiteral("A delivery is still at work on /dev/sdb. Quit anyway?"));
    QQuickItem *quit = inQuestion("alertAcceptButton");
    QQuickItem *cancel = inQuestion("alertRejectButton");
    ASSERT_TRUE(quit && cancel);
    EXPECT_EQ(quit->property("text").toString(), QStringLiteral("Quit"));
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Cancel"));
    // Cancel is the default: Return chooses it.
    h->pressKey(Qt::Key_Return);
    waitClosed();
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(vm->isRunning());

    // File → Quit asks the same; Cancel again keeps everything.
    pressQuit();
    ASSERT_TRUE(asked());
    h->click(inQuestion("alertRejectButton"));
    waitClosed();
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(vm->isRunning());
    EXPECT_EQ(vm->stepState(DeliverStep::format).kind(), DeliverStepState::Kind::running);

    // Quit lets the window go.
    pressQuit();
    ASSERT_TRUE(asked());
    h->click(inQuestion("alertAcceptButton"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !windowShown(); }, 3000));
}

TEST_F(QuitDuringDelivery, WithNothingAtWorkTheWindowGoesAtOnce)
{
    chooseSourceAndDisk(*h);
    // An Eject at work is no delivery: nothing is lost by quitting.
    DeliverViewModel *vm = viewModel(*h);
    ASSERT_NE(vm, nullptr);
    vm->setMountPath(mountFolder().toStdString());
    holdEject(*h);
    vm->ejectDrive();
    ASSERT_TRUE(vm->ejectAtWork());
    closeWindow();
    EXPECT_FALSE(asked());
    EXPECT_FALSE(windowShown());
}

} // namespace

#endif
