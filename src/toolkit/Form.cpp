/*
 * Implements the form lifecycle. Load creates a FormWidget, runs the form's Definition on it, adds
 * the form to a process-wide list of loaded forms and dispatches Form_Load. Unload dispatches
 * Form_Unload and, unless it is cancelled, tears the window down through destroyWindow. FormWidget
 * passes resizes, state changes, the close box and Enter or Escape back to its Form. The
 * loaded-form list serves fromHandle lookups and triggers the last-window hook when it empties.
 */
#include "toolkit/Form.h"
#include "toolkit/Controls.h"
#include "toolkit/DefaultFont.h"
#include "toolkit/Picture.h"
#include "toolkit/Screen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace tk
{
namespace
{

// A function-local static, so the list exists at the first use by any form.
std::vector<Form*>& loadedForms()
{
    static std::vector<Form*> forms;
    return forms;
}

std::function<void()>& lastWindowHook()
{
    // The default hook quits the application. destroyWindow tests the hook before calling it, so
    // an empty function set through setLastWindowHook turns this off.
    static std::function<void()> hook = [] { QCoreApplication::quit(); };
    return hook;
}

} // namespace

// ---- FormWidget ------------------------------------------------------------------------------

FormWidget::FormWidget(Form& form) : QWidget(nullptr), form_(form)
{
    setFont(defaultFont());
    // Qt never deletes the widget on close; only destroyWindow or the Form destructor deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void FormWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // No Form_Resize runs while Unload is in progress. None runs for a widget that is no longer
    // its form's window, such as one that is unloaded and waiting for deleteLater.
    if (event->type() == QEvent::WindowStateChange && form_.window() == this && !form_.unloading_)
        dispatch("Form_Resize", [this] { form_.Form_Resize(); });
}

void FormWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (form_.window() == this && !form_.unloading_)
        dispatch("Form_Resize", [this] { form_.Form_Resize(); });
}

void FormWidget::closeEvent(QCloseEvent* event)
{
    // A widget that is no longer its form's window, such as an unloaded one not yet deleted,
    // simply closes.
    if (form_.window() == this)
        form_.windowClosing(event);
    else
        event->accept();
}

void FormWidget::keyPressEvent(QKeyEvent* event)
{
    CommandButton* target = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        target = form_.default_;
    else if (event->key() == Qt::Key_Escape)
        target = form_.cancel_;
    // default_ and cancel_ are QPointers, so a destroyed button reads as null. A disabled, hidden
    // or missing button lets the key go on to QWidget.
    if (target && target->isEnabled() && target->isVisible()) {
        target->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Form ------------------------------------------------------------------------------------

Form::Form() = default;

Form::~Form()
{
    // An unloaded form has no window and is already off the list.
    if (window_) {
        auto& forms = loadedForms();
        forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
        delete window_;
        window_ = nullptr;
    }
}

FormWidget& loadedWindow(const Form& form)
{
    if (!form.window())
        raise(err::ObjectNotSet, QStringLiteral("The window is not loaded"));
    return *form.window();
}

void Form::Load()
{
    // Loading twice keeps the existing window and raises no second Form_Load.
    if (window_)
        return;
    window_ = new FormWidget(*this);
    Definition(*window_);
    // The form counts as loaded before Form_Load runs, so the handler can already use its
    // properties.
    loadedForms().push_back(this);
    // Focus starts at the lowest tab index: the definition sets the chain, the first in it wins.
    dispatch("Form_Load", [this] { Form_Load(); });
}

void Form::Show()
{
    if (!window_)
        Load();
    // The Form_Load handler may itself unload the form, which leaves Load without a window, so
    // Show checks again.
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Form::Hide()
{
    loadedWindow(*this).hide();
}

void Form::Unload()
{
    if (!window_ || unloading_)
        return;
    int cancel = 0;
    // unloading_ makes a nested Unload from the handler return at once and holds back Resize
    // events meanwhile. A non-zero cancel keeps the window.
    unloading_ = true;
    dispatch("Form_Unload", [&] { Form_Unload(cancel); });
    unloading_ = false;
    if (cancel)
        return;
    destroyWindow();
}

void Form::windowClosing(QCloseEvent* event)
{
    // The close box unloads the form; the toolkit decides, not Qt.
    event->ignore();
    Unload();
}

void Form::destroyWindow()
{
    FormWidget* w = window_;
    // window_ is cleared first so that isLoaded is false and events still queued on the widget see
    // a window that is no longer this form's.
    window_ = nullptr;
    // Nothing of the window may raise another event from now on: stop its timers and silence its
    // controls, then let it go once the running handler has returned.
    for (QTimer* t : w->findChildren<QTimer*>())
        t->stop();
    for (QObject* child : w->findChildren<QObject*>())
        child->blockSignals(true);
    w->hide();
    // deleteLater rather than delete, because this can run inside a handler of one of the window's
    // own controls.
    w->deleteLater();
    ControlsGone();
    auto& forms = loadedForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // Only the removal of the last loaded form runs the hook.
    if (forms.empty() && lastWindowHook())
        lastWindowHook()();
}

QString Form::Caption() const
{
    return loadedWindow(*this).windowTitle();
}
void Form::setCaption(const QString& caption)
{
    loadedWindow(*this).setWindowTitle(caption);
}
bool Form::Visible() const
{
    return loadedWindow(*this).isVisible();
}
void Form::setVisible(bool visible)
{
    loadedWindow(*this).setVisible(visible);
}
void Form::Refresh()
{
    loadedWindow(*this).repaint();
}

int Form::WindowState() const
{
    const Qt::WindowStates s = loadedWindow(*this).windowState();
    // A minimized window reports vbMinimized even if it is also maximized. Full screen reports
    // vbMaximized.
    if (s & Qt::WindowMinimized)
        return vbMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return vbMaximized;
    return vbNormal;
}

void Form::setWindowState(int state)
{
    FormWidget& w = loadedWindow(*this);
    // Only the minimized and maximized flags are cleared, so other state flags such as full screen
    // are kept.
    Qt::WindowStates s = w.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    switch (state) {
    case vbNormal:
        break;
    case vbMinimized:
        s |= Qt::WindowMinimized;
        break;
    case vbMaximized:
        s |= Qt::WindowMaximized;
        break;
    default:
        // Any value other than the three states raises before the window is changed.
        raise(err::InvalidPropertyValue, QStringLiteral("Invalid property value"));
    }
    w.setWindowState(s);
}

qint32 Form::hWnd() const
{
    return static_cast<qint32>(loadedWindow(*this).winId());
}

qint32 Form::Icon() const
{
    return pictureHandle(loadedWindow(*this).windowIcon());
}

Form* Form::fromHandle(qint32 hWnd)
{
    // A linear search comparing the same 32-bit truncation of winId that hWnd returns.
    for (Form* f : loadedForms())
        if (f->window_ && static_cast<qint32>(f->window_->winId()) == hWnd)
            return f;
    return nullptr;
}

void Form::setDefaultButton(CommandButton* button)
{
    default_ = button;
}
void Form::setCancelButton(CommandButton* button)
{
    cancel_ = button;
}

int Form::loadedCount()
{
    return static_cast<int>(loadedForms().size());
}

void Form::setLastWindowHook(std::function<void()> hook)
{
    lastWindowHook() = std::move(hook);
}

void Form::PopupMenu(Menu& menu, Menu* defaultItem)
{
    FormWidget& w = loadedWindow(*this);
    // The chosen item's Click is raised once the menu has closed and its loop has returned, so
    // that a handler unloading this window (an Exit item) never takes the window from under the
    // open menu.
    QPointer<QMenu> popup = new QMenu(&w);
    // The QPointer values turn null if a Menu is destroyed while the popup is open, so that item
    // raises no Click.
    QHash<QAction*, QPointer<Menu>> items;
    for (Menu* item : menu.items()) {
        QAction* action = popup->addAction(item->Caption());
        action->setEnabled(item->Enabled());
        action->setVisible(item->Visible());
        if (item == defaultItem)
            popup->setDefaultAction(action);
        items.insert(action, item);
    }
    QAction* chosen = popup->exec(QCursor::pos());
    const QPointer<Menu> item = chosen ? items.value(chosen) : nullptr;
    // If the popup went with its parent during exec, data() is null and the delete does nothing.
    delete popup.data();
    if (item)
        item->raiseClick();
}

void Form::raiseMouseMove(int xPixels, int yPixels, qint16 button, qint16 shift)
{
    if (!window_)
        return;
    float x = static_cast<float>(xPixels);
    float y = static_cast<float>(yPixels);
    // Pixels times twips per pixel: at 96 dpi, 10 pixels become 150 twips.
    if (scaleMode_ == vbTwips) {
        x *= Screen::TwipsPerPixelX();
        y *= Screen::TwipsPerPixelX();
    }
    dispatch("Form_MouseMove", [&] { Form_MouseMove(button, shift, x, y); });
}

void Form::sendMessage(std::int32_t msg, std::int32_t wParam, std::int32_t lParam)
{
    if (msg != WM_MOUSEMOVE)
        return;
    // Each 16-bit half is read as signed. For example, lParam 0x0014FFFF gives x = -1 and y = 20.
    const auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
    const auto y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    raiseMouseMove(x, y);
}

} // namespace tk
