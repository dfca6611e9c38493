/*
 * Runs a text search over the body shown in a JsonBodyView and steps through its hits. A change
 * the user makes to the field or a box ends in _restart(), which drops the old search, empties the
 * results and starts a BodySearch that reports back through _onProgress(). The hit list is shared
 * with the view, which draws the marks, while _current is an index into it and stays -1 until a
 * hit has come in. Closing the bar throws the results away but keeps the query, so opening it
 * again searches anew.
 */
#include "widgets/response/find_bar.h"

#include "look/icons.h"
#include "look/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

FindBar::FindBar(JsonBodyView& view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(u"responseFindBar"_s);
    setAccessibleName(u"Find in response"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(8);

    _field = new QLineEdit(this);
    _field->setObjectName(u"findField"_s);
    _field->setAccessibleName(u"Find"_s);
    _field->setPlaceholderText(u"Find in body"_s);
    _field->setClearButtonEnabled(true);
    _field->setMinimumWidth(180);
    // The tip doubles as the accessible name, since the button's text is an arrow or, for the
    // close button, empty.
    auto button = [this](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        return b;
    };
    _previous = button(u"findPrevious"_s, u"\u2191"_s, u"Previous match"_s);
    _next = button(u"findNext"_s, u"\u2193"_s, u"Next match"_s);
    _matchCase = new QCheckBox(u"Match case"_s, this);
    _matchCase->setObjectName(u"findMatchCase"_s);
    _wholeWord = new QCheckBox(u"Whole word"_s, this);
    _wholeWord->setObjectName(u"findWholeWord"_s);
    _regex = new QCheckBox(u"Regular expression"_s, this);
    _regex->setObjectName(u"findRegex"_s);
    _countLabel = new QLabel(this);
    _countLabel->setObjectName(u"findCount"_s);
    _countLabel->setTextFormat(Qt::PlainText);
    _countLabel->setMinimumWidth(110);
    QToolButton* close = button(u"findClose"_s, QString(), u"Close find"_s);
    close->setIcon(look::themeIcon(look::Icon::close));

    row->addWidget(_field, 1);
    row->addWidget(_previous);
    row->addWidget(_next);
    row->addWidget(_countLabel);
    row->addWidget(_matchCase);
    row->addWidget(_wholeWord);
    row->addWidget(_regex);
    row->addWidget(close);

    connect(_field, &QLineEdit::textChanged, this, &FindBar::_restart);
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
            findPrevious();
        } else {
            findNext();
        }
    });
    for (QCheckBox* box : {_matchCase, _wholeWord, _regex})
        connect(box, &QCheckBox::toggled, this, &FindBar::_restart);
    connect(_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close, &QToolButton::clicked, this, &FindBar::close);
    hide();
}

FindBar::~FindBar() = default;

BodySearch::Query FindBar::query() const {
    return {_field->text(), _matchCase->isChecked(), _wholeWord->isChecked(), _regex->isChecked()};
}

// Signals are blocked while the four controls are set, so the change costs one _restart() rather
// than up to four.
void FindBar::setQuery(const BodySearch::Query& query) {
    const QSignalBlocker b1(_field), b2(_matchCase), b3(_wholeWord), b4(_regex);
    _field->setText(query.text);
    _matchCase->setChecked(query.matchCase);
    _wholeWord->setChecked(query.wholeWord);
    _regex->setChecked(query.regex);
    _restart();
}

// isHidden() has to be read before show(). Only a bar that was hidden needs a new search, because
// close() threw its hits away; on an open bar this just takes the focus back.
void FindBar::open() {
    const bool wasHidden = isHidden();
    show();
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
    if (wasHidden && !_field->text().isEmpty()) _restart();
}

void FindBar::close() {
    _search.reset();
    // A fresh list rather than a null pointer: hits(), findNext() and _updateCount() dereference
    // _hits without a check.
    _hits = std::make_shared<BodySearch::HitList>();
    _current = -1;
    _count = 0;
    _view.setHits(nullptr, -1);
    // Focus goes back to the body only when it was here: a bar closed because the body
    // changed must not take the focus from wherever the user is typing.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus) _view.setFocus(Qt::OtherFocusReason);
}

void FindBar::bodyChanged() {
    const QByteArray& body = _view.body();
    if (body.constData() == _searchedData && body.size() == _searchedSize) return;
    // Open, though perhaps not on screen yet: the new body is searched before it is shown,
    // so no mark found in the old one is ever drawn over it.
    if (!isHidden()) _restart();
}

void FindBar::restore(const BodySearch::Query& query) {
    {
        const QSignalBlocker b1(_field), b2(_matchCase), b3(_wholeWord), b4(_regex);
        _field->setText(query.text);
        _matchCase->setChecked(query.matchCase);
        _wholeWord->setChecked(query.wholeWord);
        _regex->setChecked(query.regex);
    }
    // No body has size -1, so the next bodyChanged() cannot take its body for one already searched
    // and, with the bar shown, starts the search.
    _searchedData = nullptr;
    _searchedSize = -1;
    show();
}

void FindBar::_restart() {
    // Dropping the running search stops it: typing on never waits for the last one.
    _search.reset();
    _hits = std::make_shared<BodySearch::HitList>();
    _current = -1;
    _count = 0;
    _error.clear();
    _view.setHits(_hits, -1);
    const BodySearch::Query q = query();
    _searchedData = _view.body().constData();
    _searchedSize = _view.body().size();
    if (!q.text.isEmpty()) {
        _search = std::make_unique<BodySearch>(
            _view.body(), q, this, [this](BodySearch::Progress&& p) { _onProgress(std::move(p)); });
    }
    // Runs after _search is set, which decides between "Searching…" and "No results".
    _updateCount();
    // An empty query starts no search, so its end is signalled from here, before _restart()
    // returns.
    if (!_search) Q_EMIT finished();
}

void FindBar::_onProgress(BodySearch::Progress&& progress) {
    // Taken over, not copied: a common word in 100 MB brings hundreds of thousands.
    _hits->append(std::move(progress.hits));
    // Replaces the old value, so it has to be a running total: batches of 40 and then 25 hits
    // report 40, then 65.
    _count = progress.count;
    _error = progress.error;
    // Dropped before _updateCount(), so that the label loses its ellipsis with the last batch.
    if (progress.finished) _search.reset();
    // Only the first hit to arrive is jumped to. Later batches leave the user's place alone and
    // just have the view redraw with the longer list.
    if (_current < 0 && !_hits->empty()) {
        _current = 0;
        _show();
    } else {
        _view.setHits(_hits, _current);
    }
    _updateCount();
    if (progress.finished) Q_EMIT finished();
}

void FindBar::findNext() {
    if (_hits->empty()) return;
    _current = (_current + 1) % _hits->size();
    _show();
    _updateCount();
}

void FindBar::findPrevious() {
    if (_hits->empty()) return;
    const qint64 size = _hits->size();
    // Adding size keeps the left side from going negative, where % would give -1: with 5 hits,
    // index 0 goes to (0 - 1 + 5) % 5 = 4, the last one.
    _current = (_current - 1 + size) % size;
    _show();
    _updateCount();
}

void FindBar::_show() {
    const BodySearch::Hit& hit = _hits->at(_current);
    // Selected as well, so that Ctrl+C copies what was found.
    _view.setSelection(hit.begin, hit.end);
    _view.setHits(_hits, _current);
    _view.revealByte(hit.begin);
}

QString FindBar::countText() const {
    return _countLabel->text();
}

void FindBar::_updateCount() {
    QString text;
    if (!_error.isEmpty()) {
        text = u"Invalid expression"_s;
        _countLabel->setToolTip(_error);
    } else if (_field->text().isEmpty()) {
        text = QString();
    } else if (_count == 0) {
        text = _search ? u"Searching\u2026"_s : u"No results"_s;
    } else {
        // _current counts from 0: index 2 of 120 hits reads "3 of 120", with an ellipsis while the
        // search still runs.
        text = u"%1 of %2%3"_s.arg(_current + 1).arg(_count).arg(_search ? u"\u2026"_s : QString());
    }
    _countLabel->setText(text);
    _previous->setEnabled(!_hits->empty());
    _next->setEnabled(!_hits->empty());
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape typed in the field arrives here, because QLineEdit leaves it unhandled and Qt passes
    // it on to the parent.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
