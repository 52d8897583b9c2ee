/*
 * Builds Qt widgets from form data stored in the resource library, loading them with QUiLoader
 * from an in-memory buffer. It then replaces "#n" texts in the window title, the tooltips and the
 * button and label texts with the library's text n. load_icon decodes an image resource into a
 * QIcon.
 */
#include "forms.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QLabel>
#include <QPixmap>
#include <QUiLoader>
#include <QWidget>

namespace probe {
namespace {

// Replaces "#n" by text n of the library; other texts stay as written.
QString resolve(const knt::ResourceLibrary& resources, const QString& text) {
    if (!text.startsWith(u'#')) return text;
    bool ok = false;
    // "#12" reads 12, while "#abc" fails toInt and is kept as written; a number the library has no
    // text for becomes an empty string, not the marker.
    int number = text.mid(1).toInt(&ok);
    if (!ok) return text;
    std::optional<std::string> found = resources.text(number);
    return found ? QString::fromStdString(*found) : QString();
}

}  // namespace

QWidget* load_form(const knt::ResourceLibrary& resources, int number, QWidget* parent) {
    std::optional<std::string> data = resources.data(number);
    if (!data) return nullptr;
    QByteArray bytes = QByteArray::fromStdString(*data);
    // The buffer reads from bytes, so both must live until load returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    QWidget* form = loader.load(&buffer, parent);
    if (!form) return nullptr;
    form->setWindowTitle(resolve(resources, form->windowTitle()));
    // findChildren searches recursively, so controls nested inside layouts or group boxes are
    // resolved too.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        widget->setToolTip(resolve(resources, widget->toolTip()));
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(resolve(resources, button->text()));
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(resolve(resources, label->text()));
    }
    return form;
}

QIcon load_icon(const knt::ResourceLibrary& resources, int number) {
    std::optional<std::string> data = resources.data(number);
    QPixmap pixmap;
    // A missing resource and an image that cannot be decoded both give an empty icon.
    if (!data || !pixmap.loadFromData(QByteArray::fromStdString(*data))) return {};
    return QIcon(pixmap);
}

}  // namespace probe
