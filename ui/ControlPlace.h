#pragma once

#include <QString>
#include <QWidget>
#include <span>
#include <string_view>

class QLabel;

// The windows are built in code from one table of geometry each, in the designer's pixels.
namespace kvetlor {

// A label sizes itself to its text when its width and height are AutoSize.
inline constexpr int AutoSize = -1;

// Where a control sits in its parent's coordinates.
struct ControlPlace {
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

// Creates a W owned by parent, named name and placed as places says for that name.
template <class W>
W* MakeControl(QWidget& parent, std::string_view name, std::span<const ControlPlace> places);

void PlaceControl(QWidget& control, std::span<const ControlPlace> places);

// Sets a label's text and fits the label to it.
void SetLabelText(QLabel& label, const QString& text);

template <class W>
W* MakeControl(QWidget& parent, std::string_view name, std::span<const ControlPlace> places) {
    auto* control = new W(&parent);
    control->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    PlaceControl(*control, places);
    return control;
}

} // namespace kvetlor
