#pragma once

#include <QString>

class QLabel;
class QWidget;

// What a screen reader is told of the windows, beyond what Qt's widgets tell it themselves.
namespace kvetlor {

// As SetLabelText, for a label a screen reader must read out when it changes: its accessible
// name becomes spoken (by default the text without the spaces that only lay it out), and each
// call is announced by one name-change event, also when the name stays the same.
void AnnounceLabel(QLabel& label, const QString& text, const QString& spoken = {});

// Gives a control the accessible name (and description) a screen reader reads for it.
void NameControl(QWidget& control, const QString& name, const QString& description = {});

// Makes a picture box an image to a screen reader, not an empty panel. Once is enough; later
// calls do nothing.
void InstallAccessibleRoles();

} // namespace kvetlor
