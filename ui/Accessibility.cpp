#include "ui/Accessibility.h"

#include "pictures/PictureBox.h"
#include "ui/ControlPlace.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace kvetlor {

void AnnounceLabel(QLabel& label, const QString& text, const QString& spoken) {
    // Qt sends the name-change event from setAccessibleName on every call, also when the name
    // stays the same (the same plant's name a round later), and a named label sends none for
    // its text: so each call announces exactly once.
    label.setAccessibleName(spoken.isEmpty() ? text.simplified() : spoken);
    SetLabelText(label, text);
}

void NameControl(QWidget& control, const QString& name, const QString& description) {
    control.setAccessibleName(name);
    control.setAccessibleDescription(description);
}

namespace {

QAccessibleInterface* PictureBoxAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(PictureBox::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

} // namespace

void InstallAccessibleRoles() {
    // Qt keeps a factory installed twice only once.
    QAccessible::installFactory(PictureBoxAccessible);
}

} // namespace kvetlor
