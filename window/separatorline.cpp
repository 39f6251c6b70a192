// SPDX-License-Identifier: MIT

#include "separatorline.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A widget's own interface would take the name of the group it lies in.
class SeparatorInterface : public QAccessibleWidget
{
public:
    explicit SeparatorInterface(QWidget *line) : QAccessibleWidget(line, QAccessible::Separator) { }
    QString text(QAccessible::Text) const override { return QString(); }
};

QAccessibleInterface *separatorInterface(const QString &key, QObject *object)
{
    if (key == QLatin1String("SeparatorLine") && object->isWidgetType())
        return new SeparatorInterface(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

SeparatorLine::SeparatorLine(QWidget *parent) : QFrame(parent)
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(separatorInterface);
}
