// Every scene of the window, in dark and in light, loads and draws without a single warning.
#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "AppState.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

struct SceneCase
{
    SmokeScene scene;
    bool dark;
};

// Two cases for each scene, dark first, so 10 scenes give 20 tests. The scenes are copied into the
// cases, since the list they come from is temporary.
std::vector<SceneCase> sceneCases()
{
    std::vector<SceneCase> cases;
    for (const SmokeScene &scene : smokeScenes()) {
        cases.push_back({scene, true});
        cases.push_back({scene, false});
    }
    return cases;
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SceneCase.
void PrintTo(const SceneCase &c, std::ostream *os)
{
    *os << c.scene.name.toStdString() << (c.dark ? " (dark)" : " (light)");
}

class SmokeSceneTest : public ::testing::TestWithParam<SceneCase>
{};

TEST_P(SmokeSceneTest, ShowsWithoutWarnings)
{
    SmokeHarness::takeMessages();
    {
        // The inner block ends the harness's life, so its destructor has run before the last
        // check.
        SmokeHarness h;
        // Set before loading, so the first frame already has the right appearance.
        h.state().setIsDarkMode(GetParam().dark);
        ASSERT_TRUE(h.load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
        ASSERT_NE(h.currentPage(), nullptr);
        GetParam().scene.show(h);
        EXPECT_FALSE(h.lastFrame().isNull());
        EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
    }
    // Closing the window and dropping the engine is quiet too.
    EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
}

// GoogleTest evaluates sceneCases() in InitGoogleTest(), after static initialisation, so scenes
// registered from other source files are included.
INSTANTIATE_TEST_SUITE_P(Window, SmokeSceneTest, ::testing::ValuesIn(sceneCases()),
                         [](const ::testing::TestParamInfo<SceneCase> &test) {
                             QString name = test.param.scene.name +
                                            QLatin1String(test.param.dark ? "_dark" : "_light");
                             // Test names may hold only letters, digits and underscores:
                             // "tab-0-validate" becomes "tab_0_validate_dark". Scene names
                             // differing just in '-' and '_' would collide.
                             name.replace(u'-', u'_');
                             return name.toStdString();
                         });

} // namespace
