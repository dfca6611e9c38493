/*
 * Lays out a fixed-size page from top to bottom: title row, description, feature panel, website
 * and buttons. All of it is built in the constructor, and the height is computed last from the
 * finished layout. The only state kept is the function that opens a URL, which the visit button
 * calls.
 */
#include "widgets/shell/about_dialog.h"

#include "look/icons.h"
#include "look/logo.h"
#include "look/palette.h"
#include "look/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLogoSize = 48;
constexpr int kLogoRadius = 10;
constexpr int kWidth = 500;
constexpr int kVisitIconSize = 16;  // a push button's icon size

// Plain text stops Qt from guessing whether a string is rich text. Wrapping lets the label's
// height depend on its width, which the dialog's final height calculation relies on.
QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Works on a copy, so the font passed in stays as it is and each heading scales from the dialog's
// own font.
QFont resized(QFont font, double factor, bool bold) {
    font.setBold(bold);
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead. A
    // factor of 1.3 turns 10 pt into 13 pt; 0.85 turns 13 px into 11.05, rounded to 11.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    return font;
}

}  // namespace

AboutDialog::AboutDialog(website::UrlOpener openUrl, QWidget* parent)
    : QDialog(parent), _openUrl(std::move(openUrl)) {
    setWindowTitle(QStringLiteral("About Brindlewick API Editor"));
    // Blocks the program's other windows while the dialog is shown.
    setModal(true);
    // The width has to be fixed first, because the height at the end is computed for it.
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);

    // Title area.
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(14);
    auto* logo = new QLabel(this);
    // The device pixel ratio goes in so the logo can be drawn for the screen's density, while the
    // label's size below stays in logical pixels.
    logo->setPixmap(look::roundedLogo(kLogoSize, kLogoRadius, devicePixelRatioF()));
    logo->setFixedSize(kLogoSize, kLogoSize);
    titleRow->addWidget(logo);
    auto* titleText = new QVBoxLayout();
    titleText->setSpacing(2);
    auto* name = label(QStringLiteral("Brindlewick API Editor"), this);
    name->setFont(resized(font(), 1.3, true));
    auto* version =
        label(QStringLiteral("Version " BRINDLEWICK_VERSION " (Release Edition)"), this);
    version->setFont(resized(font(), 0.85, false));
    version->setStyleSheet(
        QStringLiteral("color: %1;").arg(look::css(QColor::fromRgba(look::kCaption))));
    titleText->addWidget(name);
    titleText->addWidget(version);
    titleRow->addLayout(titleText, 1);
    titleRow->setAlignment(titleText, Qt::AlignVCenter);
    layout->addLayout(titleRow);

    // Content.
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    layout->addWidget(
        label(QStringLiteral("A high-performance REST, HTTP, and JSON API testing client "
                             "developed for Android engineers, backend developers, and "
                             "web developers."),
              this));

    // The panel keeps its light look in both themes, so its text stays dark.
    auto* features = new QFrame(this);
    features->setObjectName(QStringLiteral("featuresPanel"));
    // QLabel derives from QFrame, so a plain QFrame rule would draw the border around each label
    // too; the object name limits it to the panel. The QLabel rule reaches only labels inside the
    // panel, which is why the ones below take it as parent.
    features->setStyleSheet(
        QStringLiteral("QFrame#featuresPanel { background-color: %1; border: 1px solid %2;"
                       " border-radius: 8px; }"
                       "QLabel { color: %3; background: transparent; border: none; }")
            .arg(look::css(QColor::fromRgba(look::kPanelBackground)),
                 look::css(QColor::fromRgba(look::kBorder)),
                 look::css(QColor::fromRgba(look::kNearBlack))));
    auto* featureList = new QVBoxLayout(features);
    featureList->setContentsMargins(14, 12, 14, 12);
    featureList->setSpacing(4);
    auto* featuresTitle = label(QStringLiteral("🚀 Features Included:"), features);
    featuresTitle->setFont(resized(font(), 1.0, true));
    featureList->addWidget(featuresTitle);
    for (const char* line : {"• Complete HTTP Methods: GET, POST, PUT, DELETE, PATCH",
                             "• Request Headers, Query Parameters & Auth Management",
                             "• JSON Syntax Highlighting & Response Inspector",
                             "• Built-in Free Public API Presets for Quick Testing",
                             "• Saved Collections, Folders & Request History"}) {
        // The lines are plain char strings with a non-ASCII bullet, so they are decoded as UTF-8.
        featureList->addWidget(label(QString::fromUtf8(line), features));
    }
    layout->addWidget(features);

    auto* publisher = label(QStringLiteral("Official Publisher & Resources:"), this);
    publisher->setFont(resized(font(), 1.0, true));
    layout->addWidget(publisher);
    auto* site = label(QStringLiteral("Website: ") + website::address().toString(), this);
    site->setStyleSheet(
        QStringLiteral("color: %1;").arg(look::css(QColor::fromRgba(look::kAccent))));
    // The address can be selected for copying but is not a link; opening it is left to the button
    // below.
    site->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(site);

    // Foot.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch();
    auto* visit = new QPushButton(QStringLiteral("Visit ") + website::domain().toLower(), this);
    visit->setProperty("variant", QStringLiteral("outlined"));
    visit->setIcon(look::icon(look::Icon::openInNew,
                              theme::textButtonColor(look::isDark(palette())), kVisitIconSize));
    // Calls the opener without accept(), so the dialog stays open.
    connect(visit, &QPushButton::clicked, this, [this] { _openUrl(website::address()); });
    buttons->addWidget(visit);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setProperty("variant", QStringLiteral("filled"));
    // Return closes the dialog instead of opening the website.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    // Comes on top of the layout's own spacing of 14 to set the buttons further apart from the
    // content. Anything added to the layout belongs before the height calculation below, or it is
    // not counted.
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // As tall as the wrapped texts need at this width, and no taller.
    setFixedHeight(heightForWidth(width()));
}
