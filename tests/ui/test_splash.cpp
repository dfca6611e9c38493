/*
 * Checks the splash screen from its timing curves up to its removal, using a real stack and a home
 * factory that counts its calls. The curve and clock tests compare computed values with tabulated
 * ones, while the hand-over tests follow one order: the window is configured, the home is built
 * and becomes the top screen, the splash fades over it and is then deleted. The call counter and
 * the pointer to the latest home are shared by the tests and reset before each run.
 */
#include "look/palette.h"
#include "screens/cubic_bezier.h"
#include "screens/screen_stack.h"
#include "screens/splash_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

// The splash on its own: a stack, a recording stand-in for the window configuration and a
// counting home factory, so each step of the hand-over can be watched.
class TestSplash final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void curvesMatchTheirControlPoints_data() {
        // Reference values of the two timing curves, solved independently.
        QTest::addColumn<bool>("easeIn");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("ease-in-out 0.1") << false << 0.1 << 0.0197224535;
        QTest::newRow("ease-in-out 0.25") << false << 0.25 << 0.1291619310;
        // The ease-in-out curve is symmetric about its middle: 0.5 maps to itself, and the values
        // for 0.1 and 0.9 add up to 1.
        QTest::newRow("ease-in-out 0.5") << false << 0.5 << 0.5;
        QTest::newRow("ease-in-out 0.9") << false << 0.9 << 0.9802775465;
        QTest::newRow("ease-in 0.1") << true << 0.1 << 0.0170266097;
        QTest::newRow("ease-in 0.5") << true << 0.5 << 0.3153568126;
        QTest::newRow("ease-in 0.75") << true << 0.75 << 0.6218618692;
        QTest::newRow("ease-in ends") << true << 1.0 << 1.0;
        // Input before the start is held at 0 rather than extrapolated along the curve.
        QTest::newRow("below the start") << true << -0.5 << 0.0;
    }
    void curvesMatchTheirControlPoints() {
        QFETCH(bool, easeIn);
        QFETCH(double, x);
        QFETCH(double, y);
        const CubicBezier curve = easeIn ? CubicBezier::easeIn() : CubicBezier::easeInOut();
        QVERIFY2(qAbs(curve.transform(x) - y) < 1e-7,
                 qPrintable(QString::number(curve.transform(x), 'g', 12)));
    }

    void animationValuesFollowTheClock_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        QTest::newRow("start: small and invisible") << 0 << 0.8 << 0.0;
        QTest::newRow("0.25 s") << 250 << 0.812446 << 0.093465;
        // The scale runs from 0.8 to 1.2 over the full 2000 ms, the opacity from 0 to 1 over the
        // first 1000 ms. At 500 ms the scale is a quarter through: 0.8 + 0.4 * 0.129162 =
        // 0.851665. The opacity is halfway through its ease-in: 0.315357.
        QTest::newRow("0.5 s") << 500 << 0.851665 << 0.315357;
        QTest::newRow("1 s: fully opaque") << 1000 << 1.0 << 1.0;
        QTest::newRow("1.5 s: still growing") << 1500 << 1.148335 << 1.0;
        QTest::newRow("2 s: the end") << 2000 << 1.2 << 1.0;
    }
    void animationValuesFollowTheClock() {
        QFETCH(int, ms);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        ScreenStack stack;
        auto* splash = new SplashScreen(stack, [] { return new QWidget(); });
        stack.setFirstScreen(splash);
        QVariantAnimation* clock = splash->controller();
        QCOMPARE(clock->duration(), 2000);
        // Paused so that the values read below belong to the time set here and not to a clock that
        // keeps advancing.
        clock->pause();
        clock->setCurrentTime(ms);
        QVERIFY2(qAbs(splash->scale() - scale) < 1e-5,
                 qPrintable(QString::number(splash->scale())));
        QVERIFY2(qAbs(splash->contentOpacity() - opacity) < 1e-5,
                 qPrintable(QString::number(splash->contentOpacity())));
    }

    void handOverConfiguresTheWindowThenFadesTheHomeIn() {
        ScreenStack stack;
        auto* splash = new SplashScreen(stack, [this] { return _makeHome(); });
        stack.setFirstScreen(splash);
        QStringList steps;
        // A failed QCOMPARE in here leaves only the lambda, not the test. The step is then not
        // recorded, so the comparison after the hand-over fails as well.
        splash->setWindowConfiguration([&](QWidget& window) {
            QCOMPARE(&window, &stack);
            QCOMPARE(_homesBuilt, 0);  // the window changes first, then the screen
            steps << QStringLiteral("window");
        });
        stack.show();

        // Started before the hand-over so that the measured time covers the whole fade.
        QElapsedTimer fading;
        fading.start();
        splash->handOver();
        QCOMPARE(steps, QStringList{QStringLiteral("window")});
        QCOMPARE(_homesBuilt, 1);
        QCOMPARE(stack.top(), _home.data());
        // During the fade the splash stays; afterwards it is gone for good. Mid-fade each
        // pixel is the home's over the splash's in the fade's proportion.
        QVERIFY(stack.holds(splash));
        // Waits for a moment when both colours contribute clearly; near 0 or 1 the mix could not
        // be told from a single screen.
        QTRY_VERIFY(splash->coverOpacity() > 0.2 && splash->coverOpacity() < 0.8);
        // Read right before the grab, with no turn of the event loop between them, so the cover
        // and the pixel belong to the same frame of the fade.
        const double cover = splash->coverOpacity();
        const QRgb mixed = stack.grab().toImage().pixel(2, 2);
        const QRgb under = QColor(kHomeColour).rgb();
        const QRgb over = QColor::fromRgba(look::kSplashBackground).rgb();
        // Blends one colour channel. At cover 0.25 the home's red of 51 contributes 0.75 * 51 =
        // 38.25, and the splash's red adds a quarter of its value. The checks allow a difference
        // of 2 per channel for rounding.
        const auto expected = [&](int (*channel)(QRgb)) {
            return cover * channel(over) + (1.0 - cover) * channel(under);
        };
        QVERIFY2(qAbs(qRed(mixed) - expected(qRed)) <= 2 &&
                     qAbs(qGreen(mixed) - expected(qGreen)) <= 2 &&
                     qAbs(qBlue(mixed) - expected(qBlue)) <= 2,
                 qPrintable(u"%1 at cover %2"_s.arg(mixed, 0, 16).arg(cover)));
        // Turns null when the splash is destroyed, so its deletion can be awaited without touching
        // the raw pointer, which must not be used after this.
        QPointer<SplashScreen> gone(splash);
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 5000);
        // The fade lasts 800 ms (slack above for a loaded machine).
        QVERIFY2(fading.elapsed() >= 780 && fading.elapsed() < 2500,
                 qPrintable(QString::number(fading.elapsed())));
        QCOMPARE(stack.grab().toImage().pixel(2, 2), QColor(kHomeColour).rgb());
        QCOMPARE(stack.top(), _home.data());

        // Nothing leads back: a back key reaches the home screen and changes nothing.
        QTest::keyClick(&stack, Qt::Key_Back);
        QTest::keyClick(&stack, Qt::Key_Escape);
        QCOMPARE(stack.top(), _home.data());
    }

    // A click or a key skips the wait: the home screen comes at once, once.
    void inputSkipsTheWait_data() {
        QTest::addColumn<bool>("click");
        QTest::newRow("click") << true;
        QTest::newRow("key") << false;
    }
    void inputSkipsTheWait() {
        QFETCH(bool, click);
        ScreenStack stack;
        auto* splash = new SplashScreen(stack, [this] { return _makeHome(); });
        stack.setFirstScreen(splash);
        splash->setWindowConfiguration([](QWidget&) {});
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QCOMPARE(_homesBuilt, 0);
        // Keys reach the splash where keys go: it holds the focus.
        if (!click) QTRY_COMPARE(QApplication::focusWidget(), splash);
        // The key goes to whichever widget has the focus at that moment, so the second call need
        // not reach the splash; the click is always sent to the splash itself.
        const auto skip = [&] {
            if (click)
                QTest::mouseClick(splash, Qt::LeftButton);
            else if (QWidget* focused = QApplication::focusWidget())
                QTest::keyClick(focused, Qt::Key_Space);
        };
        skip();
        QCOMPARE(_homesBuilt, 1);
        QCOMPARE(stack.top(), _home.data());
        skip();  // during the fade: still one home
        QCOMPARE(_homesBuilt, 1);
    }

    void handOverDoesNothingOnceTheScreenIsGone_data() {
        QTest::addColumn<bool>("removeDuringConfiguration");
        QTest::addColumn<int>("configurations");
        QTest::newRow("removed before the timer") << false << 0;
        QTest::newRow("removed while the window changes") << true << 1;
    }
    void handOverDoesNothingOnceTheScreenIsGone() {
        QFETCH(bool, removeDuringConfiguration);
        QFETCH(int, configurations);
        ScreenStack stack;
        auto* splash = new SplashScreen(stack, [this] { return _makeHome(); });
        stack.setFirstScreen(splash);
        int configured = 0;
        // In the second row the splash is removed from inside its own hand-over, so the hand-over
        // has to notice this after the callback returns and before it builds a home.
        splash->setWindowConfiguration([&](QWidget&) {
            ++configured;
            if (removeDuringConfiguration) stack.remove(splash);
        });
        if (!removeDuringConfiguration) stack.remove(splash);

        splash->handOver();  // still alive: removal deletes on the next turn of the loop
        QCOMPARE(configured, configurations);
        QCOMPARE(_homesBuilt, 0);
        // With no home built, _home is null and would equal an empty stack's null top, hence the
        // separate test for that case.
        QVERIFY(!stack.top() || stack.top() != _home.data());
    }

    // Qt Test calls this before each test function and each of its data rows, so counts start at
    // zero every time.
    void init() {
        _homesBuilt = 0;
        _home.clear();
    }

private:
    // Opaque, as a screen that replaces another must be.
    QWidget* _makeHome() {
        ++_homesBuilt;
        _home = new QWidget();
        // A plain child widget does not paint its background by itself; without this the pixel
        // checks would not find the home's colour.
        _home->setAutoFillBackground(true);
        QPalette palette = _home->palette();
        palette.setColor(QPalette::Window, QColor(kHomeColour));
        _home->setPalette(palette);
        return _home;
    }

    // Red, green and blue all differ (51, 102, 204), so a mixed-up channel would show in the blend
    // check.
    static constexpr QRgb kHomeColour = 0xFF3366CC;

    int _homesBuilt = 0;
    QPointer<QWidget> _home;
};

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
