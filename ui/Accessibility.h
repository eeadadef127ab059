#pragma once

#include <QString>

class QLabel;
class QWidget;

// What a screen reader is told of the windows, beyond what Qt's widgets tell it themselves.
namespace kvetlor {

// As SetLabelText, for a label a screen reader must read out when it changes: its accessible
// name becomes spoken (by default the text without the spaces that only lay it out), each call
// sends one name-change event, also when the name stays the same, and the name is announced
// (Announce) in the label's window.
void AnnounceLabel(QLabel& label, const QString& text, const QString& spoken = {});

// Has a screen reader say text once, without the focus moving: as a notification in an unseen
// status bar of control's window, which Orca reads out when it is shown (it ignores a label's
// changes unless the label has the focus). Texts given in one turn of the event loop go out
// after that turn, in order; in a window that is not active they wait until it is, so that they
// come after what the screen reader says of the window. A text given while they wait replaces
// them.
void Announce(QWidget& control, const QString& text);

// What a screen reader says of a photograph's zoom, in percent of its full resolution.
QString ZoomText(int percent);

// Gives a control the accessible name (and description) a screen reader reads for it.
void NameControl(QWidget& control, const QString& name, const QString& description = {});

// Makes a picture box an image to a screen reader, not an empty panel, and the program's
// windows frames. Once is enough; later calls do nothing.
void InstallAccessibleRoles();

} // namespace kvetlor
