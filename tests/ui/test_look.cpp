#include "editor_fixture.h"
#include "look/fonts.h"
#include "look/icons.h"
#include "look/logo.h"
#include "look/palette.h"
#include "look/theme.h"
#include "widgets/editor/auth_editor.h"
#include "widgets/editor/params_editor.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/request_tabs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;
using look::Icon;

namespace {

constexpr Icon kAllIcons[] = {
    Icon::api,    Icon::history,   Icon::bugReport,  Icon::settings,      Icon::search,
    Icon::folder, Icon::arrowDown, Icon::arrowRight, Icon::plus,          Icon::trash,
    Icon::close,  Icon::lightning, Icon::globe,      Icon::graduationCap, Icon::wrench,
    Icon::info,   Icon::openInNew, Icon::eye,        Icon::eyeOff};

// The most opaque colour an icon was drawn in.
QColor inkOf(const QImage& image) {
    QColor ink = Qt::transparent;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > ink.alpha()) ink = c;
        }
    return ink;
}

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The shared look: icons drawn in place or as QIcons, the logo at the size asked for, the
// brand font found by name.
class TestLook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Delegates and buttons draw icons straight onto what is already there: an icon must
    // cover only its own square and never clear what lies beneath it.
    void iconsPaintOnlyTheirShapeInsideTheirSquare() {
        const QColor ground = QColor::fromRgba(look::kPanelBackground);
        const QColor ink = QColor::fromRgba(look::kAccent);
        const QRect square(20, 10, 24, 24);  // centred in the wider rectangle below
        for (const Icon icon : kAllIcons) {
            QImage image(64, 44, QImage::Format_ARGB32_Premultiplied);
            image.fill(ground);
            QPainter painter(&image);
            look::paintIcon(painter, icon, QRectF(0, 10, 64, 24), ink);
            painter.end();
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    QVERIFY2(c.alpha() == 255, qPrintable(u"hole in icon %1"_s.arg(int(icon))));
                    if (c == ground) continue;
                    QVERIFY2(square.contains(x, y),
                             qPrintable(u"icon %1 outside its square"_s.arg(int(icon))));
                    ++drawn;
                }
            QVERIFY2(drawn > 20, qPrintable(u"icon %1 drew nothing"_s.arg(int(icon))));
        }
    }

    // Menu icons are made once and follow a change of theme by themselves; dimmed when
    // their item is disabled.
    void themeIconsFollowTheApplicationPalette() {
        const QIcon icon = look::themeIcon(Icon::info);
        QApplication::setPalette(theme::palette(false));
        const QColor light = inkOf(icon.pixmap(24, 24).toImage());
        QCOMPARE(light.rgb(), look::iconColor(theme::palette(false)).rgb());

        QApplication::setPalette(theme::palette(true));
        const QColor dark = inkOf(icon.pixmap(24, 24).toImage());
        QCOMPARE(dark.rgb(), QColor(Qt::white).rgb());
        QVERIFY(qAbs(dark.alphaF() - 0.70) < 0.02);
        const QColor disabled = inkOf(icon.pixmap(24, 24, QIcon::Disabled).toImage());
        QVERIFY(disabled.alpha() < dark.alpha() / 2);
    }

    void logoIsDecodedAtTheSizeAsked_data() {
        QTest::addColumn<int>("side");
        QTest::newRow("below the smallest copy") << 72;
        QTest::newRow("a stored copy") << 120;
        QTest::newRow("between copies") << 150;
        QTest::newRow("high density") << 240;
        QTest::newRow("above every copy") << 600;
    }
    void logoIsDecodedAtTheSizeAsked() {
        QFETCH(int, side);
        QCOMPARE(look::logoSize(), QSize(512, 512));
        const QImage logo = look::logo(QSize(side, side));
        QCOMPARE(logo.size(), QSize(side, side));
        QCOMPARE(logo.pixelColor(side / 2, side / 2).alpha(), 255);
    }

    void roundedLogoHasTransparentCorners() {
        const QPixmap logo = look::roundedLogo(36, 8, 2.0);
        QCOMPARE(logo.size(), QSize(72, 72));
        QCOMPARE(logo.devicePixelRatio(), 2.0);
        const QImage image = logo.toImage();
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(71, 71).alpha(), 0);
        QCOMPARE(image.pixelColor(36, 36).alpha(), 255);
    }

    // Named without asking the font database: it must come out as the face the database
    // would have picked, "Inter" where installed and the default family elsewhere.
    // The editors' own controls follow the theme: the add buttons' text stays readable on
    // the page, and the credential fields are the theme's filled fields.
    void editorControlsFollowTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void editorControlsFollowTheTheme() {
        QFETCH(bool, dark);
        QApplication::setPalette(theme::palette(dark));
        qApp->setStyleSheet(theme::styleSheet(dark));
        support::Workspace ws;
        RequestModel basic;
        basic.url = u"x"_s;
        basic.authType = u"Basic Auth"_s;
        ws.addTab(basic);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* params = new ParamsEditor(ws.p());
        auto* headers = new HeadersEditor(ws.p());
        auto* auth = new AuthEditor(ws.p());
        layout->addWidget(params);
        layout->addWidget(headers);
        layout->addWidget(auth);
        page.resize(600, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        const QColor background = page.palette().color(QPalette::Window);
        for (QWidget* editor : {static_cast<QWidget*>(params), static_cast<QWidget*>(headers)}) {
            auto* add = editor->findChild<QPushButton*>(u"addRowButton"_s);
            QVERIFY(add);
            const QColor text = add->palette().color(QPalette::ButtonText);
            QVERIFY2(contrast(text, background) >= 4.5,
                     qPrintable(u"%1 on %2"_s.arg(text.name(), background.name())));
            // The plus icon is drawn in the same colour.
            const QColor ink = inkOf(add->icon().pixmap(16).toImage());
            QVERIFY2(contrast(ink, background) >= 4.5, qPrintable(ink.name()));
        }
        const QColor fill = QColor::fromRgba(dark ? look::kDarkField : look::kStripGrey);
        for (const auto* name : {"usernameField", "passwordField"}) {
            auto* field = auth->findChild<QLineEdit*>(QString::fromLatin1(name));
            QVERIFY(field && field->isVisible());
            const QImage shot = field->grab().toImage();
            QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(), fill.rgb());
        }
        qApp->setStyleSheet(QString());
    }

    // The focus ring stands out from every background it is drawn on, in both themes:
    // WCAG's contrast ratio of at least 3:1, computed from the palettes in force.
    void focusRingContrast_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void focusRingContrast() {
        QFETCH(bool, dark);
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) {
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        const QColor ring = theme::focusRingColor(dark);
        const QPalette themed = theme::palette(dark);
        // The sidebar keeps its light colours in both themes, and so its ring.
        const QPalette sidebar = theme::fixedLightPalette();
        const QColor sidebarRing = theme::focusRingColor(false);
        const std::tuple<const char*, QColor, QColor> pairs[] = {
            {"window", ring, themed.color(QPalette::Window)},
            {"field", ring, themed.color(QPalette::Base)},
            {"sidebar panel", sidebarRing, sidebar.color(QPalette::Window)},
            {"sidebar field", sidebarRing, sidebar.color(QPalette::Base)},
        };
        for (const auto& [name, color, background] : pairs) {
            const double a = luminance(color) + 0.05;
            const double b = luminance(background) + 0.05;
            const double ratio = std::max(a, b) / std::min(a, b);
            QVERIFY2(ratio >= 3.0, qPrintable(u"%1: %2"_s.arg(QLatin1StringView(name)).arg(ratio)));
        }

        // And it is what the sheet draws: a focused field shows the ring's colour, the same
        // field without the focus does not.
        QWidget window;
        window.setStyleSheet(theme::styleSheet(dark));
        window.setPalette(themed);
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(u"text"_s, &window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto drawnInRing = [&] {
            const QImage shot = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if ((shot.pixel(x, y) & 0xFFFFFF) == (ring.rgb() & 0xFFFFFF)) return true;
            return false;
        };
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(drawnInRing());
        other->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QVERIFY(!drawnInRing());
    }

    // The URL bar draws its own colours: each change of theme, in either direction, gives
    // it the new theme's field at once (Dark back to Light once left it dark).
    void urlBarFollowsEveryThemeChange() {
        const auto apply = [](bool dark) {
            QApplication::setPalette(theme::palette(dark));
            qApp->setStyleSheet(theme::styleSheet(dark));
        };
        apply(false);
        support::Workspace ws;
        ws.p().updateUrl(QString());
        QWidget window;
        (new QVBoxLayout(&window))->addWidget(new RequestPanel(ws.p(), ws.p().environments()));
        QVERIFY(showView(window, QSize(1000, 120)));
        auto* url = window.findChild<QLineEdit*>(u"urlField"_s);
        QVERIFY(url);
        const auto fill = [url] {
            const QImage shot = url->grab().toImage();
            return shot.pixelColor(shot.width() - 4, shot.height() / 2).rgb();
        };
        const QRgb light = fill();
        QCOMPARE(light, theme::palette(false).color(QPalette::Base).rgb());
        for (const bool dark : {true, false, true, false}) {
            apply(dark);
            QCoreApplication::processEvents();
            QCOMPARE(fill(), theme::palette(dark).color(QPalette::Base).rgb());
        }
        qApp->setStyleSheet(QString());
    }

    void brandFontIsInterWhereInstalled() {
        const bool installed = QFontDatabase::families().contains(u"Inter"_s);
        const QFontInfo font(look::brandFont(28, QFont::Bold));
        QCOMPARE(font.family(), installed ? u"Inter"_s : QFontInfo(QApplication::font()).family());
        QCOMPARE(font.pixelSize(), 28);
    }
};

QTEST_MAIN(TestLook)
#include "test_look.moc"
