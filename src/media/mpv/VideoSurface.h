#pragma once
// The widgets that show libmpv's video: one drawing with OpenGL, one drawing in software where
// there is no OpenGL (the offscreen platform, a display without GL).
//
// A surface owns the mpv render context. libmpv allows one per player and wants it before a
// video starts, so the engine asks the surface whether it has one and hears when it comes and
// goes (an OpenGL widget loses its GL context, and with it the render context, whenever it moves
// into another top-level window).

#include <QImage>
#include <QMetaObject>
#include <QOpenGLWidget>
#include <QWidget>
#include <atomic>
#include <functional>

struct mpv_handle;
struct mpv_render_context;

namespace media::mpv
{

// What the engine sees of either surface.
class VideoSurface
{
public:
    virtual ~VideoSurface() = default;
    virtual QWidget* widget() = 0;
    bool hasRenderContext() const { return render_ != nullptr; }
    // Called on the UI thread whenever the render context is created or freed.
    void setRenderContextHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // Makes the surface for `handle`: OpenGL where it works, software otherwise.
    static VideoSurface* create(mpv_handle* handle, QWidget* parent);

protected:
    explicit VideoSurface(mpv_handle* handle) : mpv_(handle) {}
    // libmpv's update callback, from one of its threads: asks the UI thread to look for a frame.
    static void onUpdate(void* surface);
    void postUpdate(QObject* receiver);
    virtual void frameReady() = 0;
    void notifyChanged()
    {
        if (changed_)
            changed_();
    }

    mpv_handle* mpv_;
    mpv_render_context* render_ = nullptr;
    std::atomic<bool> updatePosted_{false};
    QObject* receiver_ = nullptr;

private:
    std::function<void()> changed_;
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

// OpenGL rendering into the widget's framebuffer.
class OpenGlSurface final : public QOpenGLWidget, public VideoSurface
{
public:
    OpenGlSurface(mpv_handle* handle, QWidget* parent);
    ~OpenGlSurface() override;
    QWidget* widget() override { return this; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void frameReady() override;

private:
    void freeRenderContext();
    void renderTo(unsigned framebuffer);
    QMetaObject::Connection contextGone_;
};

// Whether OpenGL can be used for video here.
bool openGlAvailable();

} // namespace media::mpv
