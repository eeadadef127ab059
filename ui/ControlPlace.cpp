/*
 * Places controls by looking up their object names in a window's geometry table, and refits labels
 * when their text changes.
 */
#include "ui/ControlPlace.h"

#include "ui/ScreenFit.h"

#include <QLabel>
#include <algorithm>
#include <cassert>
#include <cstring>

namespace kvetlor {

void PlaceControl(QWidget& control, std::span<const ControlPlace> places) {
    // The object name must be set before this call, as MakeControl does; it is the only key into
    // the table.
    const QByteArray name = control.objectName().toLatin1();
    const auto place = std::find_if(places.begin(), places.end(), [&](const ControlPlace& p) {
        return std::strcmp(p.name, name.constData()) == 0;
    });
    assert(place != places.end());
    if (place == places.end())
        return;
    control.move(place->left, place->top);
    // One AutoSize is enough to size both ways; the other number is then ignored.
    if (place->width == AutoSize || place->height == AutoSize) {
        if (auto* label = qobject_cast<QLabel*>(&control))
            MarkSizedToText(*label);
        control.adjustSize();
    } else
        control.resize(place->width, place->height);
}

void SetLabelText(QLabel& label, const QString& text) {
    MarkSizedToText(label);
    label.setText(text);
    label.adjustSize();
}

} // namespace kvetlor
