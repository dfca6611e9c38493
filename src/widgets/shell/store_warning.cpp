/*
 * Shows or hides a strip according to the problem the provider reports. The constructor builds the
 * label and buttons, subscribes to storeProblemChanged and then runs _update once, so a problem
 * that arose earlier shows too. Retry only asks the provider to try again; the strip changes when
 * the provider's signal brings control back to _update.
 */
#include "widgets/shell/store_warning.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/request_provider.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

using namespace Qt::StringLiterals;

StoreWarning::StoreWarning(RequestProvider& provider, QWidget* parent)
    : QFrame(parent), _provider(provider), _openFolder([](const QString& folder) {
          QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      }) {
    setObjectName(u"storeWarning"_s);
    setAccessibleName(u"Changes cannot be saved"_s);
    // The same light band in both themes, like the other strips; set once.
    setStyleSheet(
        u"#storeWarning { background: %1; border-bottom: 1px solid %2; }"
        "#storeWarning QLabel { color: %3; background: transparent; }"_s.arg(
            look::css(QColor::fromRgba(look::kAlertHighlight)),
            look::css(QColor::fromRgba(look::kAlertRed)),
            look::css(QColor::fromRgba(look::kNearBlack))));
    _text = new QLabel(this);
    _text->setObjectName(u"storeWarningText"_s);
    _text->setFont(look::uiFont(13));
    _text->setWordWrap(true);
    // Plain text keeps a folder name or reason that holds markup characters from being drawn as
    // rich text.
    _text->setTextFormat(Qt::PlainText);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* retry = new QPushButton(u"Retry"_s, this);
    retry->setObjectName(u"storeWarningRetry"_s);
    auto* show = new QPushButton(u"Show Folder"_s, this);
    show->setObjectName(u"storeWarningShowFolder"_s);
    connect(retry, &QPushButton::clicked, this, [this] { _provider.retryStores(); });
    connect(show, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so with an empty opener the button does nothing.
        if (_openFolder) _openFolder(_provider.dataFolder());
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(_text, 1);
    row->addWidget(retry);
    row->addWidget(show);
    connect(&_provider, &RequestProvider::storeProblemChanged, this, &StoreWarning::_update);
    _update();
}

void StoreWarning::_update() {
    const std::optional<QString>& problem = _provider.storeProblem();
    if (!problem) {
        hide();
        return;
    }
    const QString text = u"Changes cannot be saved: "_s + *problem;
    // Worked out before the label and visibility change, since it compares with the old state.
    // isHidden() ignores hidden parents, so a strip already turned on in a window not yet shown is
    // not news again.
    const bool news = isHidden() || _text->text() != text;
    _text->setText(text);
    _text->setAccessibleName(text);
    setVisible(true);
    if (news) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}
