#pragma once

#include "text/body_search.h"
#include "widgets/response/json_body_view.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Find in the response body: a field, next and previous, match case, whole word, regular
// expression, and the count of all hits. The search runs on a thread (BodySearch); each
// keystroke or option replaces the running search, the first hit is selected and shown as
// soon as it is found, and every hit on screen is marked in the body view. What the bar
// holds is of one body at a time: its owner keeps it for each tab (see restore).
class FindBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)

public:
    // The view is borrowed and must outlive the bar.
    explicit FindBar(JsonBodyView& view, QWidget* parent = nullptr);
    ~FindBar() override;

    // Shows the bar with its field focused and its text selected.
    void open();
    // Hides it and takes the marks off the body.
    void close();
    // The view shows another body: search it again if the bar is open.
    void bodyChanged();
    // Shows the bar holding `query` without taking the focus, to search the body the view
    // is given next (bodyChanged): the bar coming back with the tab it was open in.
    void restore(const BodySearch::Query& query);

    void findNext();
    void findPrevious();

    [[nodiscard]] BodySearch::Query query() const;
    void setQuery(const BodySearch::Query& query);
    // "3 of 120", "No results", "Searching…", or the regular expression's fault.
    [[nodiscard]] QString countText() const;
    [[nodiscard]] qint64 hitCount() const { return _count; }
    [[nodiscard]] bool isSearching() const { return _search != nullptr; }
    [[nodiscard]] qint64 currentHit() const { return _current; }
    [[nodiscard]] const BodySearch::HitList& hits() const { return *_hits; }

Q_SIGNALS:
    // The whole body has been searched (or the query is empty).
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _restart();
    void _onProgress(BodySearch::Progress&& progress);
    void _show();
    void _updateCount();

    JsonBodyView& _view;
    QLineEdit* _field;
    QCheckBox* _matchCase;
    QCheckBox* _wholeWord;
    QCheckBox* _regex;
    QToolButton* _previous;
    QToolButton* _next;
    QLabel* _countLabel;
    std::unique_ptr<BodySearch> _search;
    std::shared_ptr<BodySearch::HitList> _hits = std::make_shared<BodySearch::HitList>();
    qint64 _count = 0;
    qint64 _current = -1;
    QString _error;
    // Which buffer the hits are of (not held: the body may go with its tab).
    const char* _searchedData = nullptr;
    qint64 _searchedSize = -1;
};
