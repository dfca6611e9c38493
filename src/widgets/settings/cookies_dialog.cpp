/*
 * Shows the cookie jar as a two-level tree, domains with their cookies below, and keeps tree and
 * jar in step in both directions. _fill() rebuilds the tree from the jar; _writeBack() rebuilds
 * the jar from the tree after an edit or a deletion. Adding and clearing change the jar directly
 * and count on its cookiesChanged signal to run _fill(). The _filling flag separates the two
 * directions: while it is set, item changes come from the code and must not be written back.
 */
#include "widgets/settings/cookies_dialog.h"

#include "providers/cookie_provider.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMap>
#include <QPushButton>
#include <QTimeZone>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// includeSubdomains has no column, so it travels on the name cell under this role and survives the
// round trip through the tree.
constexpr int kSubdomainsRole = Qt::UserRole;

// 0 stands for a cookie without an expiry time. Other values are shown to the minute: 1700000000
// gives "2023-11-14 22:13", without its 20 seconds.
QString expiryText(qint64 expires) {
    if (expires == 0) return u"Session"_s;
    return QDateTime::fromSecsSinceEpoch(expires, QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm"_s);
}

// "Session" or "yyyy-MM-dd HH:mm" (UTC) back to seconds; nullopt when it is neither.
std::optional<qint64> readExpiry(const QString& text) {
    const QString t = text.trimmed();
    // An empty cell counts as "Session" too. The 0 returned here is a real answer, distinct from
    // the nullopt for text that does not parse.
    if (t.isEmpty() || t.compare(u"Session"_s, Qt::CaseInsensitive) == 0) return 0;
    QDateTime when = QDateTime::fromString(t, u"yyyy-MM-dd HH:mm"_s);
    // A date alone is accepted and means midnight: "2030-01-01" reads as 1893456000.
    if (!when.isValid()) when = QDateTime::fromString(t, u"yyyy-MM-dd"_s);
    if (!when.isValid()) return std::nullopt;
    // fromString() yields local time. setTimeZone() keeps the date and clock reading and only
    // changes the zone, so the typed text is taken as UTC, matching expiryText(); toUTC() would
    // shift it by the local offset.
    when.setTimeZone(QTimeZone::utc());
    return when.toSecsSinceEpoch();
}

}  // namespace

CookiesDialog* CookiesDialog::open(CookieProvider& jar, QWidget* parent) {
    auto* dialog = new CookiesDialog(jar, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

CookiesDialog::CookiesDialog(CookieProvider& jar, QWidget* parent) : QDialog(parent), _jar(jar) {
    setWindowTitle(u"Cookies"_s);
    setObjectName(u"cookiesDialog"_s);
    auto* column = new QVBoxLayout(this);
    _tree = new QTreeWidget(this);
    _tree->setObjectName(u"cookieTree"_s);
    _tree->setAccessibleName(u"Cookies"_s);
    _tree->setHeaderLabels(
        {u"Name"_s, u"Value"_s, u"Path"_s, u"Expires (UTC)"_s, u"Secure"_s, u"HttpOnly"_s});
    _tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    _tree->header()->setSectionResizeMode(valueColumn, QHeaderView::Stretch);
    column->addWidget(_tree, 1);

    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(u"Add…"_s, this);
    add->setObjectName(u"addCookie"_s);
    add->setAccessibleName(u"Add cookie"_s);
    _delete = new QPushButton(u"Delete"_s, this);
    _delete->setObjectName(u"deleteCookie"_s);
    _delete->setAccessibleName(u"Delete"_s);
    _clearAll = new QPushButton(u"Clear All"_s, this);
    _clearAll->setObjectName(u"clearCookies"_s);
    _clearAll->setAccessibleName(u"Clear All"_s);
    row->addWidget(add);
    row->addWidget(_delete);
    row->addStretch(1);
    row->addWidget(_clearAll);
    column->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(add, &QPushButton::clicked, this, &CookiesDialog::_add);
    connect(_delete, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* item = _tree->currentItem();
        if (!item) return;
        // Deleting an item does not emit itemChanged, hence the explicit _writeBack() after it.
        delete item;  // a domain goes with all its cookies
        _writeBack();
    });
    // The tree is not touched here; it empties when the jar reports the change.
    connect(_clearAll, &QPushButton::clicked, this, [this] { _jar.setCookies({}); });
    // Fires for edited text and for toggled check boxes alike, so both take the same way to the
    // jar.
    connect(_tree, &QTreeWidget::itemChanged, this, [this] {
        if (!_filling) _writeBack();
    });
    connect(_tree, &QTreeWidget::currentItemChanged, this,
            [this] { _delete->setEnabled(_tree->currentItem()); });
    connect(&_jar, &CookieProvider::cookiesChanged, this, &CookiesDialog::_fill);
    _fill();
    resize(760, 480);
}

CookiesDialog::~CookiesDialog() = default;

// Discards every item and builds new ones, so item pointers, the selection and the current row do
// not survive a call.
void CookiesDialog::_fill() {
    // Setting flags, check states and data on items already in the tree emits itemChanged. Without
    // this flag the first such signal would write a half-filled tree over the jar.
    _filling = true;
    _tree->clear();
    QMap<QString, QTreeWidgetItem*> domains;
    for (const Cookie& c : _jar.cookies()) {
        // A reference to the map's slot: it is null on the first cookie of a domain, and assigning
        // through it stores the new item for the later ones.
        QTreeWidgetItem*& domain = domains[c.domain];
        if (!domain) {
            domain = new QTreeWidgetItem(_tree, {c.domain});
            domain->setFirstColumnSpanned(true);
            domain->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(domain, {c.name, c.value, c.path, expiryText(c.expires)});
        // Only cookie rows become editable. Domain rows keep the default flags, so a domain cannot
        // be renamed in place.
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setCheckState(secureColumn, c.secure ? Qt::Checked : Qt::Unchecked);
        item->setCheckState(httpOnlyColumn, c.httpOnly ? Qt::Checked : Qt::Unchecked);
        item->setData(nameColumn, kSubdomainsRole, c.includeSubdomains);
    }
    // Runs once the domains have their children.
    for (QTreeWidgetItem* domain : std::as_const(domains)) domain->setExpanded(true);
    // The rebuilt tree has no current item, so there is nothing to delete yet.
    _delete->setEnabled(false);
    _clearAll->setEnabled(!domains.isEmpty());
    _filling = false;
}

// The tree as the jar: a cell that does not read (an expiry that is no date) keeps the
// cookie's old value.
void CookiesDialog::_writeBack() {
    const QList<Cookie> old = _jar.cookies();
    QList<Cookie> jar;
    // Cookies come out grouped by domain, in the order the domains first appeared: a jar of a, b,
    // a is written as a, a, b. A domain row left without children adds nothing and is gone after
    // the refill.
    for (int d = 0; d < _tree->topLevelItemCount(); ++d) {
        const QTreeWidgetItem* domain = _tree->topLevelItem(d);
        for (int i = 0; i < domain->childCount(); ++i) {
            const QTreeWidgetItem* item = domain->child(i);
            // Each cookie starts from defaults, so a field survives an edit only if _fill() puts
            // it in a cell or an item role and it is read back here.
            Cookie c;
            c.domain = domain->text(0);
            c.includeSubdomains = item->data(nameColumn, kSubdomainsRole).toBool();
            c.name = item->text(nameColumn).trimmed();
            c.value = item->text(valueColumn);
            // A blank path becomes "/".
            c.path = item->text(pathColumn).trimmed().isEmpty() ? u"/"_s : item->text(pathColumn);
            c.expires = readExpiry(item->text(expiresColumn)).value_or(0);
            c.secure = item->checkState(secureColumn) == Qt::Checked;
            c.httpOnly = item->checkState(httpOnlyColumn) == Qt::Checked;
            jar.append(c);
        }
    }
    _jar.setCookies(jar);
    _fill();
}

void CookiesDialog::_add() {
    bool ok = false;
    // The suggested domain is that of the current row: its parent's text for a cookie, its own for
    // a domain, empty when no row is current.
    const QString domain =
        QInputDialog::getText(this, u"Add Cookie"_s, u"Domain:"_s, QLineEdit::Normal,
                              _tree->currentItem() ? (_tree->currentItem()->parent()
                                                          ? _tree->currentItem()->parent()->text(0)
                                                          : _tree->currentItem()->text(0))
                                                   : QString(),
                              &ok)
            .trimmed();
    if (!ok || domain.isEmpty()) return;
    const QString name =
        QInputDialog::getText(this, u"Add Cookie"_s, u"Name:"_s, QLineEdit::Normal, {}, &ok)
            .trimmed();
    if (!ok || name.isEmpty()) return;
    const QString value =
        QInputDialog::getText(this, u"Add Cookie"_s, u"Value:"_s, QLineEdit::Normal, {}, &ok);
    // Unlike domain and name, the value may be empty and is not trimmed; only Cancel stops here.
    if (!ok) return;
    QList<Cookie> jar = _jar.cookies();
    jar.append(Cookie{.domain = domain, .name = name, .value = value});
    _jar.setCookies(jar);
}
