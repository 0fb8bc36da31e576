#pragma once
// The simple controls of the toolkit: check box, push button, label, picture box, line, timer and
// menu. Each raises its events as Qt signals; a form binds them to its handlers with Form::bind.

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tk
{

// The system colours a window definition names, by their classic numbers; each follows the
// user's palette.
enum SysColor {
    vbMenuBar = 4, // menu background
    vbWindowBackground = 5,
    vbWindowFrame = 6,
    vbHighlight = 13,
    vbHighlightText = 14,
};
QColor sysColor(SysColor colour, const QPalette& palette);
// Paints `widget`'s background (and, for item views, the view's area) and text in system colours,
// and takes them anew from the user's scheme whenever that changes while the window is open.
void setSysColors(QWidget* widget, int back, int fore = -1);
// Runs `take` now, and again whenever the user's colour scheme changes while `widget`'s window is
// open: for colours of the scheme that a widget uses in a way of its own.
void followScheme(QWidget* widget, std::function<void()> take);
// Makes `window`, and what a widget inside it follows, answer changes of the colour scheme: for a
// window that widgets following the scheme are moved into.
void watchScheme(QWidget* window);

// Places a control in its window: left, top, width and height in pixels of the client area.
void place(QWidget* control, int left, int top, int width, int height);

class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    CheckBox(const QString& caption, QWidget* parent);
signals:
    void Click(); // each click flips the mark first
};

// A push button in graphical style: it shows its picture behind its caption.
class CommandButton : public QPushButton
{
    Q_OBJECT
public:
    CommandButton(const QString& caption, QWidget* parent);
    void setPicture(const QPixmap& picture);
    // Where a picture button draws its caption, centred, wrapped at spaces onto further lines
    // when it is too wide for one.
    QRect captionRect() const { return rect().adjusted(3, 2, -3, -2); }
    static constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

class Label : public QLabel
{
    Q_OBJECT
public:
    Label(const QString& caption, QWidget* parent);
};

// A picture box sized to its picture, with a sunken border of 2 px.
class PictureBox : public QLabel
{
    Q_OBJECT
public:
    PictureBox(const QPixmap& picture, QWidget* parent);
};

// A line drawn on the window's surface, below every control.
class Line : public QWidget
{
    Q_OBJECT
public:
    Line(QWidget* parent, QPointF from, QPointF to, int width, QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF from_, to_;
    int width_;
    QColor colour_;
};

class Timer : public QTimer
{
    Q_OBJECT
public:
    Timer(int intervalMs, bool enabled, QObject* parent);
signals:
    void Tick();
};

// A menu or a menu item. A menu with items opens as a popup (Form::PopupMenu).
class Menu : public QObject
{
    Q_OBJECT
public:
    Menu(const QString& caption, QObject* parent, Menu* under = nullptr);
    QString Caption() const { return caption_; }
    bool Visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const QList<Menu*>& items() const { return items_; }
    void raiseClick() { emit Click(); }
signals:
    void Click();

private:
    QString caption_;
    bool visible_ = true;
    bool enabled_ = true;
    QList<Menu*> items_;
};

} // namespace tk
