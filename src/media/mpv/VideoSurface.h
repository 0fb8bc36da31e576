#pragma once
// The widgets that show libmpv's video: one drawing with OpenGL, one drawing in software where
// there is no OpenGL (the offscreen platform, a display without GL), and the plain widget that
// holds either of them.
//
// A surface owns the mpv render context (libmpv allows one per player and wants it before a
// video starts) from its creation to its end. It is made only when the first medium with pictures
// opens: sound alone never pays for an OpenGL context.

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>
#include <QWindow>
#include <atomic>

struct mpv_handle;
struct mpv_render_context;
struct mpv_render_param;

namespace media::mpv
{

// What the engine sees of either surface.
class VideoSurface
{
public:
    virtual ~VideoSurface() = default;
    virtual QWidget* widget() = 0;
    bool hasRenderContext() const { return render_ != nullptr; }

    // Makes the surface for `handle` inside `host`, which also gets its mouse and keyboard
    // input: OpenGL where it works, software otherwise.
    static VideoSurface* create(mpv_handle* handle, QWidget* host);

protected:
    explicit VideoSurface(mpv_handle* handle) : mpv_(handle) {}
    // libmpv's update callback, from one of its threads: asks the UI thread to look for a frame.
    static void onUpdate(void* surface);
    // Creates the render context with `params` (ended by MPV_RENDER_PARAM_INVALID) and has libmpv
    // tell this surface when a new frame is due; false when libmpv refuses.
    bool createRenderContext(mpv_render_param* params);
    void postUpdate(QObject* receiver);
    virtual void frameReady() = 0;

    mpv_handle* mpv_;
    mpv_render_context* render_ = nullptr;
    std::atomic<bool> updatePosted_{false};
    QObject* receiver_ = nullptr;
};

// Software rendering into an image that the widget paints.
class SoftwareSurface final : public QWidget, public VideoSurface
{
public:
    SoftwareSurface(mpv_handle* handle, QWidget* parent);
    ~SoftwareSurface() override;
    QWidget* widget() override { return this; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void frameReady() override;

private:
    void renderFrame();
    QImage frame_;
};

// OpenGL rendering into a window of its own, embedded in the layout through a window container.
// The GL context belongs to the surface, not to a top-level window: moving the surface into
// another window keeps it (and the video), and the main window never has to switch to OpenGL
// composition (which would recreate its native window).
class OpenGlSurface final : public QWindow, public VideoSurface
{
public:
    OpenGlSurface(mpv_handle* handle, QWidget* host);
    ~OpenGlSurface() override;
    QWidget* widget() override { return container_; }
    bool ready() const { return render_ != nullptr; }

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void frameReady() override;

private:
    void renderFrame();
    bool forwardInput(QEvent* event);

    QOpenGLContext context_;
    QOffscreenSurface offscreen_;
    QWidget* container_ = nullptr;
    QWidget* host_ = nullptr; // receives the input that arrives on the window
    struct Press {
        Qt::MouseButton button = Qt::NoButton;
        ulong time = 0;
        QPoint position;
    } lastPress_; // the press that a second one may make a double click
};

// The engine's video widget for its whole life: a plain black widget that the control may move
// into a full-screen window and back. The drawing surface inside it is made on demand.
class VideoHost final : public QWidget
{
public:
    VideoHost(mpv_handle* handle, QWidget* parent);
    ~VideoHost() override;
    // Makes the drawing surface and libmpv's render context unless they exist; must run before
    // libmpv opens its video output for a medium.
    void ensureSurface();
    bool hasSurface() const { return surface_ != nullptr; }

private:
    mpv_handle* mpv_;
    VideoSurface* surface_ = nullptr;
};

// Whether OpenGL can be used for video here.
bool openGlAvailable();

} // namespace media::mpv
