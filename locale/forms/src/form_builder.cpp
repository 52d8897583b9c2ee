/*
 * Turns Qt Designer .ui XML into live widgets in two passes. First, read_node copies the whole
 * document into a tree of Node values. Then Builder walks that tree, creating each widget through
 * a table of known classes and setting its properties, layouts, spacers, list and combo items, and
 * tab pages. Label buddies are only recorded during the walk and are set once the whole tree
 * exists; signal connections are made after that. Any unknown class, layout, property or value
 * clears one shared flag rather than stopping, and build then deletes the half-built form and
 * returns nullptr.
 */
#include "form_builder.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSize>
#include <QSlider>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace knt::detail {
namespace {

// The XML as a tree: an element's name, attributes, text and child elements.
struct Node {
    QString name;
    QXmlStreamAttributes attributes;
    // All character data directly inside the element, whitespace included, which is why number
    // readers trim it.
    QString text;
    std::vector<Node> children;

    QString attribute(const char* key) const {
        return attributes.value(QLatin1String(key)).toString();
    }
    // Returns the first child of that name only; later ones are ignored.
    const Node* child(const char* element) const {
        for (const Node& c : children)
            if (c.name == QLatin1String(element)) return &c;
        return nullptr;
    }
};

// Reads from the start element the reader stands on through its matching end element, recursing
// for each child element. Comments and processing instructions are skipped. Returns false when the
// reader reports Invalid first, as on malformed or truncated XML.
bool read_node(QXmlStreamReader& xml, Node& node) {
    node.name = xml.name().toString();
    node.attributes = xml.attributes();
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement()) return true;
        if (xml.isCharacters()) node.text += xml.text();
        if (xml.isStartElement()) {
            node.children.emplace_back();
            if (!read_node(xml, node.children.back())) return false;
        }
    }
    return false;
}

using Factory = std::function<QWidget*(QWidget* parent)>;

// Each factory creates the widget with the given parent, so Qt's parent ownership deletes it
// together with the form.
template <typename Widget>
Factory make() {
    return [](QWidget* parent) { return new Widget(parent); };
}

const std::map<QString, Factory>& factories() {
    // Built once, on the first call. A class absent from this table makes widget() fail the form.
    static const std::map<QString, Factory> known = {
        {"QWidget", make<QWidget>()},
        {"QDialog", make<QDialog>()},
        {"QLabel", make<QLabel>()},
        {"QPushButton", make<QPushButton>()},
        {"QCheckBox", make<QCheckBox>()},
        {"QRadioButton", make<QRadioButton>()},
        {"QComboBox", make<QComboBox>()},
        {"QLineEdit", make<QLineEdit>()},
        {"QPlainTextEdit", make<QPlainTextEdit>()},
        {"QListWidget", make<QListWidget>()},
        {"QGroupBox", make<QGroupBox>()},
        {"QSlider", make<QSlider>()},
        {"QTabWidget", make<QTabWidget>()},
        {"QDialogButtonBox", make<QDialogButtonBox>()},
    };
    return known;
}

// Returns the integer text of the first child named element, or 0 when that child is absent or its
// text is no integer. Example: <width> 120 </width> gives 120.
int number(const Node& node, const char* element) {
    const Node* found = node.child(element);
    return found ? found->text.trimmed().toInt() : 0;
}

// A property's value as Qt takes it; enums and flags stay their key names, which the property
// system turns into values for the property's own enumeration.
std::optional<QVariant> value_of(const Node& value) {
    if (value.name == QLatin1String("string") || value.name == QLatin1String("enum") ||
        value.name == QLatin1String("set") || value.name == QLatin1String("cstring"))
        return QVariant(value.text);
    // Only the exact word true, after trimming, counts as true; True or 1 give false.
    if (value.name == QLatin1String("bool")) return QVariant(value.text.trimmed() == "true");
    if (value.name == QLatin1String("number")) return QVariant(value.text.trimmed().toInt());
    if (value.name == QLatin1String("size"))
        return QVariant(QSize(number(value, "width"), number(value, "height")));
    if (value.name == QLatin1String("rect"))
        return QVariant(QRect(number(value, "x"), number(value, "y"), number(value, "width"),
                              number(value, "height")));
    // Other kinds, such as colors or pixmaps, get no value here, and property() then fails the
    // form.
    return std::nullopt;
}

class Builder {
  public:
    // A Builder serves one form: ok_ starts true and is never reset.
    QWidget* build(const Node& ui, QWidget* parent) {
        const Node* top = ui.child("widget");
        if (!top) return nullptr;
        // Held in a unique_ptr, so every failure return deletes the top widget and, through Qt's
        // parent ownership, every widget made under it.
        std::unique_ptr<QWidget> form(widget(*top, parent));
        if (!ok_ || !form) return nullptr;
        // Buddies wait until here because a label may name a widget defined later in the XML. A
        // buddy name found nowhere is skipped without failing.
        for (const auto& [label, buddy] : buddies_)
            if (auto* partner = form->findChild<QWidget*>(buddy)) label->setBuddy(partner);
        // Connections come last, when every named sender and receiver exists.
        if (const Node* connections = ui.child("connections"))
            for (const Node& c : connections->children) connect(*form, c);
        // connect() can still clear ok_, so the flag is checked again before the form is handed
        // out.
        return ok_ ? form.release() : nullptr;
    }

  private:
    QWidget* widget(const Node& node, QWidget* parent) {
        // Children are handled in document order. An unknown class fails before anything is
        // created.
        const auto factory = factories().find(node.attribute("class"));
        if (factory == factories().end()) return fail();
        QWidget* w = factory->second(parent);
        w->setObjectName(node.attribute("name"));
        for (const Node& c : node.children) {
            if (c.name == QLatin1String("property")) {
                // parent == nullptr holds both for the top of a form built as a window and for
                // every tab page, so both take only the size from their geometry.
                property(*w, c, parent == nullptr);
            } else if (c.name == QLatin1String("layout")) {
                if (QLayout* l = layout(c, w)) w->setLayout(l);
            } else if (c.name == QLatin1String("widget")) {
                // A tab's page is made on its own and then given to the tabs, as the designer
                // loader does (so it starts with a window's default size).
                auto* tabs = qobject_cast<QTabWidget*>(w);
                QWidget* child = widget(c, tabs ? nullptr : w);
                // A page whose creation failed is not added; ok_ is already false by then.
                if (tabs && child) tabs->addTab(child, attribute_text(c, "title"));
            } else if (c.name == QLatin1String("item")) {
                item_text(*w, c);
            }
        }
        return w;
    }

    void property(QWidget& w, const Node& node, bool top) {
        const QString name = node.attribute("name");
        // A property with no value element is skipped without failing.
        if (node.children.empty()) return;
        const Node& raw = node.children.front();
        if (name == QLatin1String("buddy")) {
            // Only the buddy's name is kept at this point. On any class other than QLabel the
            // buddy property is dropped.
            if (auto* label = qobject_cast<QLabel*>(&w)) buddies_.emplace_back(label, raw.text);
            return;
        }
        if (name == QLatin1String("font")) {
            // Starts from the widget's current font, so only family, point size and bold change.
            // Other font parts in the form are ignored.
            QFont font = w.font();
            if (const Node* family = raw.child("family")) font.setFamily(family->text);
            if (const Node* size = raw.child("pointsize")) font.setPointSize(size->text.toInt());
            if (const Node* bold = raw.child("bold")) font.setBold(bold->text == "true");
            w.setFont(font);
            return;
        }
        std::optional<QVariant> value = value_of(raw);
        if (!value) return void(fail());
        // A window's place is the window manager's: the form gives only its size.
        if (top && name == QLatin1String("geometry")) return w.resize(value->toRect().size());
        // setProperty returns false for a name the class does not declare, or for a value it
        // cannot convert; either case fails the form.
        if (!w.setProperty(name.toLatin1().constData(), *value)) fail();
    }

    // A combo box's or list's items, in order.
    void item_text(QWidget& w, const Node& item) {
        QString text;
        // Takes the item's first property whatever its name. An item without a string adds an
        // empty entry.
        if (const Node* p = item.child("property"); p && p->child("string"))
            text = p->child("string")->text;
        // Items on any widget other than a combo box or list widget fail the form.
        if (auto* combo = qobject_cast<QComboBox*>(&w))
            combo->addItem(text);
        else if (auto* list = qobject_cast<QListWidget*>(&w))
            list->addItem(text);
        else
            fail();
    }

    // Reads a tab page's title from <attribute name="title"><string>, or gives an empty title when
    // absent.
    static QString attribute_text(const Node& node, const char* name) {
        for (const Node& c : node.children)
            if (c.name == QLatin1String("attribute") && c.attribute("name") == QLatin1String(name))
                if (const Node* s = c.child("string")) return s->text;
        return {};
    }

    // The layout is made without a parent; the caller sets it on its widget or nests it in an
    // outer layout. Widgets in it, including those in nested layouts, are parented directly to
    // owner.
    QLayout* layout(const Node& node, QWidget* owner) {
        const QString kind = node.attribute("class");
        QLayout* l = nullptr;
        if (kind == QLatin1String("QVBoxLayout"))
            l = new QVBoxLayout;
        else if (kind == QLatin1String("QHBoxLayout"))
            l = new QHBoxLayout;
        else if (kind == QLatin1String("QGridLayout"))
            l = new QGridLayout;
        else if (kind == QLatin1String("QFormLayout"))
            l = new QFormLayout;
        else
            return fail(), nullptr;
        l->setObjectName(node.attribute("name"));
        // Starts from the fresh layout's own margins, so sides the form leaves out keep their
        // defaults. setContentsMargins runs only when at least one side was given.
        QMargins margins = l->contentsMargins();
        bool margins_given = false;
        for (const Node& c : node.children) {
            if (c.name == QLatin1String("property")) {
                const QString name = c.attribute("name");
                // A missing <number> child reads as 0.
                const int value = number(c, "number");
                if (name == QLatin1String("spacing")) {
                    l->setSpacing(value);
                } else if (name == QLatin1String("leftMargin")) {
                    margins.setLeft(value), margins_given = true;
                } else if (name == QLatin1String("topMargin")) {
                    margins.setTop(value), margins_given = true;
                } else if (name == QLatin1String("rightMargin")) {
                    margins.setRight(value), margins_given = true;
                } else if (name == QLatin1String("bottomMargin")) {
                    margins.setBottom(value), margins_given = true;
                } else {
                    // Any other layout property fails the form.
                    fail();
                }
            } else if (c.name == QLatin1String("item")) {
                add_item(*l, c, owner);
            }
        }
        if (margins_given) l->setContentsMargins(margins);
        return l;
    }

    void add_item(QLayout& l, const Node& item, QWidget* owner) {
        // Absent attributes read as 0, so row and column default to 0 and the spans are lifted to
        // 1.
        const int row = item.attribute("row").toInt();
        const int column = item.attribute("column").toInt();
        const int rows = std::max(1, item.attribute("rowspan").toInt());
        const int columns = std::max(1, item.attribute("colspan").toInt());
        Qt::Alignment alignment;
        if (const QString a = item.attribute("alignment"); !a.isEmpty()) {
            bool known = false;
            // keysToValue accepts several flag names joined by |; any unknown name fails the form.
            alignment = Qt::Alignment(
                QMetaEnum::fromType<Qt::Alignment>().keysToValue(a.toLatin1().constData(), &known));
            if (!known) return void(fail());
        }
        // An empty item is skipped without failing.
        if (item.children.empty()) return;
        const Node& content = item.children.front();
        QWidget* w = nullptr;
        QLayout* inner = nullptr;
        QSpacerItem* spacer = nullptr;
        if (content.name == QLatin1String("widget"))
            w = widget(content, owner);
        else if (content.name == QLatin1String("layout"))
            inner = layout(content, owner);
        else if (content.name == QLatin1String("spacer"))
            spacer = make_spacer(content);
        // Also reached when the content's own creation failed, which has already cleared ok_.
        if (!w && !inner && !spacer) return void(fail());

        // Box layouts ignore row, column and spans and stack items in document order. Only widgets
        // get the alignment.
        if (auto* box = qobject_cast<QBoxLayout*>(&l)) {
            if (w) box->addWidget(w, 0, alignment);
            if (inner) box->addLayout(inner);
            if (spacer) box->addItem(spacer);
        } else if (auto* grid = qobject_cast<QGridLayout*>(&l)) {
            if (w) grid->addWidget(w, row, column, rows, columns, alignment);
            if (inner) grid->addLayout(inner, row, column, rows, columns, alignment);
            if (spacer) grid->addItem(spacer, row, column, rows, columns, alignment);
        } else if (auto* form = qobject_cast<QFormLayout*>(&l)) {
            // Example: column 0 gives LabelRole, column 1 or more gives FieldRole, and colspan 2
            // gives SpanningRole in any column.
            const QFormLayout::ItemRole role = columns > 1   ? QFormLayout::SpanningRole
                                               : column == 0 ? QFormLayout::LabelRole
                                                             : QFormLayout::FieldRole;
            if (w) form->setWidget(row, role, w);
            if (inner) form->setLayout(row, role, inner);
            if (spacer) form->setItem(row, role, spacer);
        }
    }

    // Designer's spacers: expanding along their orientation, of the size they give (none: 0).
    QSpacerItem* make_spacer(const Node& node) {
        QSize size;
        bool vertical = false;
        QSizePolicy::Policy policy = QSizePolicy::Expanding;
        for (const Node& p : node.children) {
            if (p.name != QLatin1String("property") || p.children.empty()) continue;
            const QString name = p.attribute("name");
            const Node& value = p.children.front();
            if (name == QLatin1String("orientation")) {
                // Only the exact text Qt::Vertical makes the spacer vertical; anything else is
                // horizontal.
                vertical = value.text == QLatin1String("Qt::Vertical");
            } else if (name == QLatin1String("sizeHint")) {
                size = QSize(number(value, "width"), number(value, "height"));
            } else if (name == QLatin1String("sizeType")) {
                bool known = false;
                QByteArray key = value.text.toLatin1();
                // Example: QSizePolicy::Fixed becomes Fixed, the bare key keyToValue looks up.
                key.replace("QSizePolicy::", "");
                policy = QSizePolicy::Policy(
                    QMetaEnum::fromType<QSizePolicy::Policy>().keyToValue(key.constData(), &known));
                if (!known) return fail(), nullptr;
            }
        }
        // The three properties may come in any order, since they are combined only here. Example:
        // vertical, Fixed and a size hint of 20 by 40 give QSpacerItem(20, 40, Minimum, Fixed).
        return new QSpacerItem(size.width(), size.height(),
                               vertical ? QSizePolicy::Minimum : policy,
                               vertical ? policy : QSizePolicy::Minimum);
    }

    void connect(QWidget& form, const Node& connection) {
        auto text = [&](const char* element) {
            const Node* n = connection.child(element);
            return n ? n->text.trimmed() : QString();
        };
        auto find = [&](const QString& name) -> QObject* {
            // findChild searches only descendants, so the form itself is matched by its own object
            // name first.
            return form.objectName() == name ? &form : form.findChild<QObject*>(name);
        };
        QObject* sender = find(text("sender"));
        QObject* receiver = find(text("receiver"));
        // The string forms of SIGNAL() and SLOT().
        const QByteArray signal = "2" + text("signal").toLatin1();
        const QByteArray slot = "1" + text("slot").toLatin1();
        if (!sender || !receiver ||
            !QObject::connect(sender, signal.constData(), receiver, slot.constData()))
            fail();
    }

    // Returns nullptr so widget() can return it directly. Callers with other return types write
    // fail(), nullptr or void(fail()).
    QWidget* fail() {
        ok_ = false;
        return nullptr;
    }

    bool ok_ = true;
    // Labels paired with the object names of their buddies, resolved by build once all widgets
    // exist.
    std::vector<std::pair<QLabel*, QString>> buddies_;
};

}  // namespace

// Skips the XML declaration and any comments before the first element, which must be ui. Under ui
// only the first widget and the connections are used.
QWidget* build_form(const QByteArray& xml, QWidget* parent) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement()) reader.readNext();
    if (!reader.isStartElement() || reader.name() != QLatin1String("ui")) return nullptr;
    Node ui;
    if (!read_node(reader, ui)) return nullptr;
    return Builder().build(ui, parent);
}

}  // namespace knt::detail
