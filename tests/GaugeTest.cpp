// The needle gauge as the window uses it: 76 × 45, range 0..80, a silver disc on black, a black
// needle. Geometry of that face: the disc's bottom row is row 42, the base line row 43 beneath it,
// and the needle, 34 pixels long, turns about the middle of the base line, (38, 43).
#include "platform/widgets/Gauge.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace platform;

namespace {

class GaugeTest : public ::testing::Test {
protected:
    GaugeTest() { SetUpAsOnTheWindow(gauge); }

    static void SetUpAsOnTheWindow(TGauge& gauge) {
        gauge.resize(76, 45);
        gauge.SetKind(TGauge::gkNeedle);
        gauge.SetMinValue(0);
        gauge.SetMaxValue(80);
        gauge.SetColor(clBlack);
        gauge.SetBackColor(clSilver);
        gauge.SetForeColor(clBlack);
        gauge.SetShowText(false);
        QFont font("MS Sans Serif");
        font.setPixelSize(11);
        gauge.setFont(font);
    }

    QImage face() { return gauge.grab().toImage(); }
    static TColor at(const QImage& image, int x, int y) { return FromRgb32(image.pixel(x, y)); }

    TGauge gauge;
};

TEST_F(GaugeTest, ShowsTruncatedPercentageOfClampedProgress) {
    struct Case {
        int minValue, maxValue, progress, storedProgress, percent;
    };
    const Case cases[] = {
        {0, 80, 30, 30, 37},  {0, 80, 40, 40, 50},  {0, 80, 80, 80, 100}, {0, 80, 1, 1, 1},
        {0, 80, 90, 80, 100}, {0, 80, -5, 0, 0},    {0, 200, 11, 11, 5},  {-50, 50, 0, 0, 50},
        {10, 20, 5, 10, 0},   {10, 20, 19, 19, 90}, {0, 0, 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.minValue << ".." << c.maxValue << " <- " << c.progress);
        gauge.SetMinValue(c.minValue);
        gauge.SetMaxValue(c.maxValue);
        gauge.SetProgress(c.progress);
        EXPECT_EQ(gauge.Progress(), c.storedProgress);
        EXPECT_EQ(gauge.PercentDone(), c.percent);
    }
}

TEST_F(GaugeTest, NarrowingTheRangeClampsProgress) {
    gauge.SetProgress(60);
    gauge.SetMaxValue(40);
    EXPECT_EQ(gauge.Progress(), 40);
    EXPECT_EQ(gauge.PercentDone(), 100);
}

TEST_F(GaugeTest, AsksForRepaintOnlyWhenShownPercentageChanges) {
    gauge.SetMaxValue(200);
    struct Step {
        int progress;
        bool repaints;
    };
    const Step steps[] = {{10, true},  {11, false},  {12, true},   {12, false},
                          {300, true}, {250, false}, {200, false}, {0, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.progress);
        const int before = gauge.RepaintRequests();
        gauge.SetProgress(step.progress);
        EXPECT_EQ(gauge.RepaintRequests() - before, step.repaints ? 1 : 0);
    }
}

// The form sets the gauge's settings through the meta-object, with these value types.
TEST_F(GaugeTest, TakesItsSettingsThroughTheMetaObject) {
    TGauge fresh;
    EXPECT_TRUE(fresh.setProperty("Kind", QVariant::fromValue(TGauge::gkPie)));
    EXPECT_TRUE(fresh.setProperty("MinValue", QVariant(5)));
    EXPECT_TRUE(fresh.setProperty("MaxValue", QVariant(80)));
    EXPECT_TRUE(fresh.setProperty("Progress", QVariant(45)));
    EXPECT_TRUE(fresh.setProperty("Color", QVariant(0x000080)));
    EXPECT_TRUE(fresh.setProperty("BackColor", QVariant(12632256)));
    EXPECT_TRUE(fresh.setProperty("ForeColor", QVariant(0x00FF00)));
    EXPECT_TRUE(fresh.setProperty("ShowText", QVariant(false)));
    EXPECT_EQ(fresh.Kind(), TGauge::gkPie);
    EXPECT_EQ(fresh.MinValue(), 5);
    EXPECT_EQ(fresh.MaxValue(), 80);
    EXPECT_EQ(fresh.Progress(), 45);
    EXPECT_EQ(fresh.Color(), 0x000080u);
    EXPECT_EQ(fresh.BackColor(), clSilver);
    EXPECT_EQ(fresh.ForeColor(), 0x00FF00u);
    EXPECT_FALSE(fresh.ShowText());
}

// Three probes: halfway along the left radius and a quarter along the right one on the disc's
// bottom row, and halfway up the vertical radius. At 100 % the needle lies on the base line itself.
TEST_F(GaugeTest, NeedlePointsLeftUpOrRightWithThePercentage) {
    struct Case {
        int progress;
        TColor left, up, right;
    };
    const Case cases[] = {
        {0, clSilver, clSilver, clSilver},  // 0 %: no needle
        {40, clSilver, clBlack, clSilver},  // 50 %
        {79, clSilver, clSilver, clBlack},  // 98 %, just above the base line
        {80, clSilver, clSilver, clSilver}, // 100 %
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        gauge.SetProgress(c.progress);
        const QImage image = face();
        EXPECT_EQ(at(image, 20, 42), c.left);
        EXPECT_EQ(at(image, 38, 24), c.up);
        EXPECT_EQ(at(image, 47, 42), c.right);
    }
}

// Upright, the needle is column 38 from the base line up to row 9, 34 rows above it.
TEST_F(GaugeTest, NeedleStartsAtTheMiddleOfTheBaseLine) {
    gauge.SetProgress(40);
    const QImage image = face();
    for (int y = 9; y <= 43; ++y)
        EXPECT_EQ(at(image, 38, y), clBlack) << y;
    EXPECT_EQ(at(image, 38, 8), clSilver);
    EXPECT_EQ(at(image, 37, 30), clSilver);
    EXPECT_EQ(at(image, 39, 30), clSilver);
}

TEST_F(GaugeTest, NeedleAtOnePercentLiesAlmostFlatToTheLeft) {
    gauge.SetProgress(1);
    const QImage image = face();
    EXPECT_EQ(at(image, 15, 42), clBlack);
    EXPECT_EQ(at(image, 5, 42), clBlack); // its tip, one row above the base line
    EXPECT_EQ(at(image, 5, 41), clSilver);
    EXPECT_EQ(at(image, 38, 24), clSilver);
    EXPECT_EQ(at(image, 46, 42), clSilver);
}

TEST_F(GaugeTest, HalfDiscStandsOnTheBaseLineOnTheBackground) {
    const QImage image = face();
    EXPECT_EQ(at(image, 38, 8), clSilver); // top of the disc
    EXPECT_EQ(at(image, 3, 42), clSilver); // ends of its diameter
    EXPECT_EQ(at(image, 73, 42), clSilver);
    EXPECT_EQ(at(image, 38, 3), clBlack);  // background above it,
    EXPECT_EQ(at(image, 3, 10), clBlack);  // beside it
    EXPECT_EQ(at(image, 38, 44), clBlack); // and below it
}

TEST_F(GaugeTest, OtherKindsShowNoNeedleFace) {
    gauge.SetKind(TGauge::gkText);
    gauge.SetProgress(40);
    const QImage image = face();
    for (const QPoint p : {QPoint(38, 8), QPoint(38, 24), QPoint(20, 42)})
        EXPECT_EQ(at(image, p.x(), p.y()), clBlack);
}

// The text inverts whatever lies under each letter: compare the face with and without it.
TEST_F(GaugeTest, TextInvertsWhatLiesBeneathIt) {
    struct Case {
        const char* what;
        QSize size;
        std::set<TColor> beneath; // colours the letters must cover
    };
    const Case cases[] = {
        {"over the disc", QSize(76, 45), {clSilver}},
        {"over the background above a small disc", QSize(30, 100), {clBlack}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gauge.resize(c.size);
        gauge.SetShowText(false);
        const QImage plain = face();
        gauge.SetShowText(true);
        const QImage lettered = face();

        std::set<TColor> covered;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const TColor before = at(plain, x, y), after = at(lettered, x, y);
                if (before == after)
                    continue;
                ASSERT_EQ(after, before ^ 0xFFFFFFu) << "at " << x << ", " << y;
                covered.insert(before);
            }
        EXPECT_EQ(covered, c.beneath);
    }
}

// A repaint reuses what earlier ones drew: whatever changed in between, the face is the one a new
// gauge with the same settings shows.
TEST_F(GaugeTest, RepaintedFaceIsTheFaceOfANewGauge) {
    struct Change {
        const char* what;
        std::function<void(TGauge&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](TGauge&) {}},
        {"fore colour", [](TGauge& g) { g.SetForeColor(0x0000FF); }},
        {"back colour", [](TGauge& g) { g.SetBackColor(0x00FF00); }},
        {"colour", [](TGauge& g) { g.SetColor(0x808000); }},
        {"text off", [](TGauge& g) { g.SetShowText(false); }},
        {"kind", [](TGauge& g) { g.SetKind(TGauge::gkText); }},
        {"font",
         [](TGauge& g) {
             QFont font = g.font();
             font.setPixelSize(16);
             g.setFont(font);
         }},
        {"size", [](TGauge& g) { g.resize(60, 40); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TGauge used;
        SetUpAsOnTheWindow(used);
        used.SetShowText(true);
        for (const int progress : {30, 55, 30, 0}) {
            used.SetProgress(progress);
            used.grab();
        }
        c.apply(used);
        used.SetProgress(55);

        TGauge fresh;
        SetUpAsOnTheWindow(fresh);
        fresh.SetShowText(true);
        c.apply(fresh);
        fresh.SetProgress(55);
        EXPECT_TRUE(used.grab().toImage() == fresh.grab().toImage());
    }
}

} // namespace
