#pragma once
// A window of the toolkit: a definition that can be loaded, shown, hidden and unloaded.
//
// A Form object is the window's instance; the on-screen window (a FormWidget, with every control
// as its child) exists only while the form is loaded. Load builds it from the form's definition
// and raises the Load event; Unload raises the Unload event and then destroys the window with its
// controls. The instance itself stays and can be loaded again, fresh from its definition.
//
// Every event handler runs through tk::dispatch on the UI thread. When the last loaded form
// unloads, the program ends.

#include "toolkit/Dispatch.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace tk
{

class Form;
class Menu;
class CommandButton;

// Scale modes of a window: the unit of its coordinates.
inline constexpr int vbTwips = 1;
inline constexpr int vbPixels = 3;

// Window states.
inline constexpr int vbNormal = 0;
inline constexpr int vbMinimized = 1;
inline constexpr int vbMaximized = 2;

// The on-screen window of a loaded form.
class FormWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FormWidget(Form& form);
    Form& form() const { return form_; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Form& form_;
};

class Form
{
public:
    Form();
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Lifecycle
    void Load(); // builds the window from its definition, raises Load
    bool isLoaded() const { return window_ != nullptr; }
    void Show();   // loads first if needed; modeless, without owner
    void Hide();   // the window disappears and stays loaded
    void Unload(); // raises Unload; unless cancelled, the window and controls go

    // Properties
    QString Caption() const;
    void setCaption(const QString& caption);
    bool Visible() const;
    void setVisible(bool visible);
    void Refresh();          // repaints the window at once
    int WindowState() const; // vbNormal, vbMinimized or vbMaximized
    void setWindowState(int state);
    int ScaleMode() const { return scaleMode_; }
    qint32 hWnd() const; // fixed while the form is loaded
    qint32 Icon() const; // handle of the window's icon picture (see Picture.h)

    // Opens `menu` as a popup at the pointer, `defaultItem` shown bold; returns when it closes.
    void PopupMenu(Menu& menu, Menu* defaultItem = nullptr);

    FormWidget* window() const { return window_; }

    // Connects a control's signal to a handler of this form, run through the toolkit's dispatch.
    template <class Control, class Signal, class Handler>
    void bind(Control* control, Signal signal, const char* handlerName, Handler handler)
    {
        QObject::connect(control, signal, control,
                         [handlerName, handler](auto&&...) { dispatch(handlerName, handler); });
    }

    // The form whose window has the handle `hWnd`, or nullptr.
    static Form* fromHandle(qint32 hWnd);

    // Number of loaded forms; when it drops to zero the toolkit calls the last-window hook
    // (by default QCoreApplication::quit).
    static int loadedCount();
    static void setLastWindowHook(std::function<void()> hook);

    // Events raised by the toolkit (the handlers of a form override them).
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_Unload(int& Cancel) {}
    virtual void Form_MouseMove(qint16& Button, qint16& Shift, float& X, float& Y) {}

    // The default and cancel buttons of the window (Enter and Escape click them).
    void setDefaultButton(CommandButton* button);
    void setCancelButton(CommandButton* button);

    // Raises MouseMove as the window's mouse-move message does: `xPixels` is converted into the
    // window's scale units before the handler sees it.
    void raiseMouseMove(int xPixels, int yPixels, qint16 button = 0, qint16 shift = 0);

    // A message sent to the window from outside it, such as the notification-area service's
    // callback. WM_MOUSEMOVE (512) raises MouseMove with the low 16 bits of `lParam` as the
    // horizontal position in pixels and the high 16 bits as the vertical one; the window ignores
    // every other message. Pointer motion over the window itself raises no MouseMove: only such
    // messages reach the handler.
    static constexpr std::int32_t WM_MOUSEMOVE = 0x200;
    void sendMessage(std::int32_t msg, std::int32_t wParam, std::int32_t lParam);

protected:
    // Builds the window's settings and controls. Called by Load on a fresh FormWidget.
    virtual void Definition(FormWidget& window) = 0;
    // Called after the window and its controls have gone, so that the form drops its pointers.
    virtual void ControlsGone() {}

    void setScaleMode(int mode) { scaleMode_ = mode; }

private:
    friend class FormWidget;
    void windowClosing(QCloseEvent* event);
    void destroyWindow();

    FormWidget* window_ = nullptr;
    int scaleMode_ = vbTwips;
    QPointer<CommandButton> default_;
    QPointer<CommandButton> cancel_;
    bool unloading_ = false;
};

// Raises an error unless the form is loaded; the properties of an unloaded form cannot be read.
FormWidget& loadedWindow(const Form& form);

} // namespace tk
