#include "ui/Accessibility.h"

#include "pictures/PictureBox.h"
#include "ui/ControlPlace.h"
#include "ui/FormWindow.h"
#include "ui/GuideWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <vector>

namespace kvetlor {

namespace {

// One spoken text: shown, it is a notification to a screen reader.
class Note : public QWidget {
public:
    Note(QWidget& statusBar, const QString& text)
        : QWidget(&statusBar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 1, 1);
        setAccessibleName(text);
    }
};

// A window's unseen status bar, holding its notes. Orca reads a notification in a status bar
// by its text alone, without its role's name.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget& window)
        : QWidget(&window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 1, 1);
        lower();
        window.installEventFilter(this);
        show();
    }

    void add(const QString& text) {
        if (waiting_)
            pending_.clear();
        waiting_ = false;
        pending_.append(text);
        if (!scheduled_) {
            scheduled_ = true;
            QMetaObject::invokeMethod(
                this, [this] { flush(); }, Qt::QueuedConnection);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Queued, so that the window's own activation and focus go out first.
        if (watched == parent() && event->type() == QEvent::WindowActivate && waiting_ &&
            !scheduled_) {
            scheduled_ = true;
            QMetaObject::invokeMethod(
                this, [this] { flush(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void flush() {
        scheduled_ = false;
        if (pending_.isEmpty())
            return;
        // Without a screen reader a note tells nobody, and showing one asks the X server where
        // the pointer is: a round trip on every press.
        if (!QAccessible::isActive()) {
            pending_.clear();
            return;
        }
        if (!window()->isActiveWindow()) {
            waiting_ = true;
            return;
        }
        // A screen reader reads a note's text when it gets to the event, maybe after the next
        // note is out: each text has a note of its own, and the last ones stay until then.
        for (const QPointer<Note>& note : shown_)
            delete note.data();
        shown_ = std::move(current_);
        current_.clear();
        for (const QPointer<Note>& note : shown_)
            if (note != nullptr)
                note->hide();
        for (const QString& text : std::as_const(pending_)) {
            auto* note = new Note(*this, text);
            current_.emplace_back(note);
            note->show();
        }
        pending_.clear();
    }

    QStringList pending_;
    bool scheduled_ = false;
    bool waiting_ = false;
    std::vector<QPointer<Note>> shown_;
    std::vector<QPointer<Note>> current_;
};

} // namespace

void AnnounceLabel(QLabel& label, const QString& text, const QString& spoken) {
    // Qt sends the name-change event from setAccessibleName on every call, also when the name
    // stays the same (the same plant's name a round later), and a named label sends none for
    // its text: so each call sends exactly one. Orca reads none of them, hence the note.
    const QString name = spoken.isEmpty() ? text.simplified() : spoken;
    label.setAccessibleName(name);
    SetLabelText(label, text);
    Announce(label, name);
}

void Announce(QWidget& control, const QString& text) {
    QWidget* window = control.window();
    for (QObject* child : window->children())
        if (auto* announcer = dynamic_cast<Announcer*>(child)) {
            announcer->add(text);
            return;
        }
    (new Announcer(*window))->add(text);
}

QString ZoomText(int percent) {
    return QStringLiteral("Zvětšení %1 %").arg(percent);
}

void NameControl(QWidget& control, const QString& name, const QString& description) {
    control.setAccessibleName(name);
    control.setAccessibleDescription(description);
}

namespace {

QAccessibleInterface* ProgramAccessible(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    if (className == QLatin1String(PictureBox::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    // A plain top-level widget is a "filler" to a screen reader, which then names no window.
    if (widget->isWindow() &&
        (dynamic_cast<FormWindow*>(widget) != nullptr || qobject_cast<GuideWindow*>(widget)))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (dynamic_cast<Announcer*>(widget) != nullptr)
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    if (dynamic_cast<Note*>(widget) != nullptr)
        return new QAccessibleWidget(widget, QAccessible::Notification);
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    // Qt keeps a factory installed twice only once.
    QAccessible::installFactory(ProgramAccessible);
}

} // namespace kvetlor
