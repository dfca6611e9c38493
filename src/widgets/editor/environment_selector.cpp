/*
 * Mirrors the provider's environments in a drop-down and turns a user's choice into a change of
 * the active environment or a request for the dialog. _rebuild refills the items and ends with
 * _showActive, which picks the item from the provider's state; a choice ends there too, so the
 * provider decides what is shown.
 */
#include "widgets/editor/environment_selector.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/environment_provider.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/editor/environments_dialog.h"

#include <QHBoxLayout>

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Item data: an environment's id; the two fixed items carry markers that are no id.
const QString kNoneData = u"\x01none"_s;
// A hex escape takes in every hex digit that follows, so the text after \x01 must not begin with
// 0-9 or a-f.
const QString kManageData = u"\x01manage"_s;
}  // namespace

EnvironmentSelector::EnvironmentSelector(EnvironmentProvider& environments, QWidget* parent)
    : QWidget(parent), _environments(environments), _combo(new FlatComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_combo);
    _combo->setObjectName(u"environmentSelector"_s);
    _combo->setAccessibleName(u"Environment"_s);
    _combo->setToolTip(u"The environment whose variables {{name}} stands for"_s);
    _combo->setFont(look::uiFont(13, QFont::Medium));
    _combo->setUnderlineColor(QColor::fromRgba(look::kAccent));
    // Reached with Tab only; a click does not take the focus from the field being edited.
    _combo->setFocusPolicy(Qt::TabFocus);
    _combo->setCursor(Qt::PointingHandCursor);
    _rebuild();
    connect(&_environments, &EnvironmentProvider::environmentListChanged, this,
            &EnvironmentSelector::_rebuild);
    connect(&_environments, &EnvironmentProvider::activeEnvironmentChanged, this,
            &EnvironmentSelector::_showActive);
    // activated comes only from the user, so setCurrentIndex in _showActive does not lead back
    // here.
    connect(_combo, &QComboBox::activated, this, [this](int index) {
        const QString data = _combo->itemData(index).toString();
        if (data == kManageData) {
            _showActive();
            // After the list has closed, so the dialog takes the focus.
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) EnvironmentsDialog::open(_environments, window());
            });
            return;
        }
        _environments.setActiveEnvironment(data == kNoneData ? std::nullopt
                                                             : std::optional<QString>(data));
        _showActive();
    });
}

// With two environments the indexes are 0 for none, 1 and 2 for the environments, 3 for the
// separator and 4 for the manage item.
void EnvironmentSelector::_rebuild() {
    const QSignalBlocker block(_combo);
    _combo->clear();
    _combo->addItem(kNone, kNoneData);
    for (const Environment& e : _environments.set().environments) _combo->addItem(e.name, e.id);
    _combo->insertSeparator(_combo->count());
    _combo->addItem(kManage, kManageData);
    _showActive();
}

void EnvironmentSelector::_showActive() {
    const Environment* active = _environments.activeEnvironment();
    // findData gives -1 for an id that is not in the list; that falls back to item 0, as having no
    // active environment does.
    const int index = active ? _combo->findData(active->id) : 0;
    _combo->setCurrentIndex(index < 0 ? 0 : index);
}
