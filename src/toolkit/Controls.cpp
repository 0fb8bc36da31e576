#include "toolkit/Controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <functional>
#include <utility>

namespace tk
{

QColor sysColor(SysColor colour, const QPalette& p)
{
    switch (colour) {
    case vbMenuBar:
        return p.color(QPalette::Window);
    case vbWindowBackground:
        return p.color(QPalette::Base);
    case vbWindowFrame:
        return p.color(QPalette::WindowText);
    case vbHighlight:
        return p.color(QPalette::Highlight);
    case vbHighlightText:
        return p.color(QPalette::HighlightedText);
    }
    return {};
}

namespace
{

// Paints `widget` in system colours taken from the user's scheme as it is now, never from what a
// parent window has made of it.
void applySysColors(QWidget* widget, int back, int fore)
{
    const QPalette scheme = QApplication::palette(widget);
    QPalette p = widget->palette();
    const bool isView = qobject_cast<QAbstractScrollArea*>(widget) != nullptr;
    const bool isCombo = qobject_cast<QComboBox*>(widget) != nullptr;
    const bool isButton = qobject_cast<QAbstractButton*>(widget) != nullptr;
    if (back >= 0) {
        const QColor c = sysColor(static_cast<SysColor>(back), scheme);
        p.setColor(QPalette::Window, c);
        if (isView || isCombo)
            p.setColor(QPalette::Base, c);
        if (isButton || isCombo)
            p.setColor(QPalette::Button, c);
    }
    if (fore >= 0) {
        const QColor c = sysColor(static_cast<SysColor>(fore), scheme);
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
    }
    widget->setPalette(p);
    widget->setAutoFillBackground(back >= 0);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->setAutoFillBackground(back >= 0);
}

// Something a widget takes from the user's colour scheme, kept beside it so that it can be taken
// anew when the scheme changes.
class SchemeFollower : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void apply() = 0;
};

// The system colours a control is painted in.
class SysColorBinding : public SchemeFollower
{
    Q_OBJECT
public:
    SysColorBinding(QWidget* control, int back, int fore)
        : SchemeFollower(control), control_(control), back_(back), fore_(fore)
    {
    }
    void set(int back, int fore)
    {
        back_ = back;
        fore_ = fore;
        apply();
    }
    void apply() override { applySysColors(control_, back_, fore_); }

private:
    QWidget* control_;
    int back_, fore_;
};

// Any other use of the scheme's colours, as its owner states it.
class SchemeBinding : public SchemeFollower
{
    Q_OBJECT
public:
    SchemeBinding(QWidget* widget, std::function<void()> take)
        : SchemeFollower(widget), take_(std::move(take))
    {
    }
    void apply() override { take_(); }

private:
    std::function<void()> take_;
};

// Follows the user's colour scheme: when the application's palette changes (the desktop's scheme
// changed, or the program set one), the widget it watches and every control inside it take their
// colours anew. Qt tells a change of the whole palette to each window, and a change for one class
// of widget to each widget of that class, so a watcher sits on both.
class SchemeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SchemeWatcher(QWidget* watched) : QObject(watched)
    {
        watched->installEventFilter(this);
    }
    static void watch(QWidget* widget)
    {
        if (!widget->findChild<SchemeWatcher*>(QString(), Qt::FindDirectChildrenOnly))
            new SchemeWatcher(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == parent())
            for (SchemeFollower* follower : watched->findChildren<SchemeFollower*>())
                follower->apply();
        return false;
    }
};

} // namespace

void setSysColors(QWidget* widget, int back, int fore)
{
    auto* binding = widget->findChild<SysColorBinding*>(QString(), Qt::FindDirectChildrenOnly);
    if (binding)
        binding->set(back, fore);
    else
        (new SysColorBinding(widget, back, fore))->apply();
    SchemeWatcher::watch(widget);
    SchemeWatcher::watch(widget->window());
}

void followScheme(QWidget* widget, std::function<void()> take)
{
    (new SchemeBinding(widget, std::move(take)))->apply();
    SchemeWatcher::watch(widget->window());
}

void watchScheme(QWidget* window)
{
    SchemeWatcher::watch(window);
}

void place(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    connect(this, &QCheckBox::clicked, this, &CheckBox::Click);
}

CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CommandButton::Click);
}

void CommandButton::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void CommandButton::paintEvent(QPaintEvent* event)
{
    if (picture_.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The picture fills the face from its top-left corner (larger pictures are cut off by the
    // button's edge); the bevel and the caption are drawn over it.
    QStylePainter painter(this);
    painter.drawPixmap(0, 0, picture_);
    if (isDown() || isChecked())
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(captionRect(), kCaptionFlags, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

PictureBox::PictureBox(const QPixmap& picture, QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setPixmap(picture);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resize(picture.width() + 4, picture.height() + 4);
}

Line::Line(QWidget* parent, QPointF from, QPointF to, int width, QColor colour)
    : QWidget(parent), from_(from), to_(to), width_(width), colour_(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRectF box = QRectF(from, to).normalized().adjusted(-width, -width, width, width);
    setGeometry(box.toAlignedRect());
    lower();
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(colour_, width_, Qt::SolidLine, Qt::FlatCap));
    const QPointF origin = pos();
    painter.drawLine(from_ - origin, to_ - origin);
}

Timer::Timer(int intervalMs, bool enabled, QObject* parent) : QTimer(parent)
{
    setInterval(intervalMs);
    connect(this, &QTimer::timeout, this, &Timer::Tick);
    if (enabled)
        start();
}

Menu::Menu(const QString& caption, QObject* parent, Menu* under)
    : QObject(parent), caption_(caption)
{
    if (under)
        under->items_.append(this);
}

} // namespace tk

#include "Controls.moc"
