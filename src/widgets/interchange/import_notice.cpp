/*
 * Puts a short-lived notice over the foot of a window, with optional detail lines and an optional
 * action button. The constructor is private, so show() is the way in: it clears older notices,
 * builds and places the new one, announces it to assistive technology and starts its timer. The
 * timer, the close button and the action button all end in deleteLater(), so a caller should not
 * hold on to the returned pointer.
 */
#include "widgets/interchange/import_notice.h"

#include "look/fonts.h"
#include "look/palette.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Serves as the key for finding older notices and must match the #importNotice selectors in the
// style sheet.
const QString kName = u"importNotice"_s;
}  // namespace

// `window` must not be null.
ImportNotice* ImportNotice::show(QWidget* window, const QString& title, const QStringList& notes,
                                 const QString& actionLabel, std::function<void()> action) {
    for (ImportNotice* old :
         window->findChildren<ImportNotice*>(kName, Qt::FindDirectChildrenOnly)) {
        // deleteLater() waits for the event loop, so without hide() the old notice would still be
        // on screen beside the new one.
        old->hide();
        old->deleteLater();
    }
    auto* notice = new ImportNotice(window, title, notes, actionLabel, std::move(action));
    // The position is worked out from the notice's size, so this comes before move(). In a 1000 by
    // 700 window, a 480 by 60 notice lands at x 260, y 616.
    notice->adjustSize();
    notice->move((window->width() - notice->width()) / 2, window->height() - notice->height() - 24);
    // Qualified because the static show() hides the inherited one.
    notice->QFrame::show();
    notice->raise();
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    // With the notice as context, the timer is dropped if the notice is deleted earlier.
    QTimer::singleShot(notes.isEmpty() ? kPlainMs : kListingMs, notice, &QObject::deleteLater);
    return notice;
}

ImportNotice::ImportNotice(QWidget* window, const QString& title, const QStringList& notes,
                           const QString& actionLabel, std::function<void()> action)
    : QFrame(window) {
    setObjectName(kName);
    setAccessibleName(title);
    // A 1000 pixel window allows widths from 480 to 920; at 500 pixels the minimum drops to 420.
    setMinimumWidth(std::min(480, window->width() - 80));
    setMaximumWidth(std::max(480, window->width() - 80));
    // The same dark band as the other notices, in both themes.
    setStyleSheet(
        u"#importNotice { background: %1; border-radius: 6px; }"
        "#importNotice QLabel { color: white; background: transparent; }"
        "#importNotice QPushButton { color: white; border: none; background: "
        "transparent; font-size: 16px; padding: 0 4px; }"_s.arg(
            look::css(QColor::fromRgba(look::kNoticeBackground))));

    auto* heading = new QLabel(title, this);
    heading->setObjectName(u"importNoticeTitle"_s);
    heading->setFont(look::uiFont(14, QFont::DemiBold));
    heading->setWordWrap(true);
    auto* close = new QPushButton(u"×"_s, this);
    close->setObjectName(u"importNoticeClose"_s);
    close->setAccessibleName(u"Close notice"_s);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &QObject::deleteLater);

    auto* top = new QHBoxLayout;
    top->addWidget(heading, 1);
    if (!actionLabel.isEmpty()) {
        auto* act = new QPushButton(actionLabel, this);
        act->setObjectName(u"importNoticeAction"_s);
        act->setCursor(Qt::PointingHandCursor);
        act->setFont(look::uiFont(14, QFont::DemiBold));
        // deleteLater() only schedules the deletion, so this lambda and the action it owns are
        // still alive while the action runs. Hiding comes first, so the notice is gone from view
        // even if the action takes long.
        connect(act, &QPushButton::clicked, this, [this, action = std::move(action)] {
            hide();
            deleteLater();
            if (action) action();
        });
        top->addWidget(act);
    }
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 12, 12);
    layout->setSpacing(4);
    layout->addLayout(top);
    if (!notes.isEmpty()) {
        // With 15 notes, 12 are listed and a last line says "… and 3 more"; with exactly 12 there
        // is no such line.
        QStringList lines = notes.mid(0, kMaxLines);
        if (notes.size() > kMaxLines)
            lines.append(u"… and "_s + QString::number(notes.size() - kMaxLines) + u" more"_s);
        auto* caption = new QLabel(u"Not carried over:"_s, this);
        caption->setFont(look::uiFont(12));
        auto* list = new QLabel(u"• "_s + lines.join(u"\n• "_s), this);
        list->setObjectName(u"importNoticeNotes"_s);
        // Holds all the notes, including those cut from the visible list.
        list->setAccessibleName(notes.join(u'\n'));
        list->setFont(look::uiFont(12));
        list->setWordWrap(true);
        // Keeps notes that contain markup from being rendered as rich text.
        list->setTextFormat(Qt::PlainText);
        layout->addWidget(caption);
        layout->addWidget(list);
    }
}
