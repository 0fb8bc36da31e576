#include "media/mpv/VideoSurface.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPaintEvent>
#include <QPainter>
#include <QtEndian>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace media::mpv
{

namespace
{

void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

bool openGlAvailable()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    if (qgetenv("QT_XCB_GL_INTEGRATION") == "none")
        return false;
    static const bool works = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    return works;
}

VideoSurface* VideoSurface::create(mpv_handle* handle, QWidget* parent)
{
    if (openGlAvailable())
        return new OpenGlSurface(handle, parent);
    return new SoftwareSurface(handle, parent);
}

void VideoSurface::onUpdate(void* surface)
{
    auto* self = static_cast<VideoSurface*>(surface);
    self->postUpdate(self->receiver_);
}

// Called on a libmpv thread. One pending call at a time is enough: it looks at the newest frame.
// A call still queued when the widget goes away is dropped with the widget.
void VideoSurface::postUpdate(QObject* receiver)
{
    if (updatePosted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        receiver,
        [this] {
            updatePosted_ = false;
            if (render_ && (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
                frameReady();
        },
        Qt::QueuedConnection);
}

// --- software ---------------------------------------------------------------------------------

SoftwareSurface::SoftwareSurface(mpv_handle* handle, QWidget* parent)
    : QWidget(parent), VideoSurface(handle)
{
    receiver_ = this;
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, mpv_, params) < 0)
        render_ = nullptr;
    else
        mpv_render_context_set_update_callback(render_, &VideoSurface::onUpdate,
                                               static_cast<VideoSurface*>(this));
}

SoftwareSurface::~SoftwareSurface()
{
    if (render_) {
        mpv_render_context_free(render_);
        render_ = nullptr;
        notifyChanged();
    }
}

void SoftwareSurface::frameReady()
{
    renderFrame();
}

// Renders the current frame at the widget's size in device pixels. This also runs while the
// widget is hidden, so that libmpv never waits for a frame to be taken.
void SoftwareSurface::renderFrame()
{
    if (!render_)
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (frame_.size() != pixels)
        frame_ = QImage(pixels, QImage::Format_RGB32);
    frame_.setDevicePixelRatio(ratio);

    int frameSize[2] = {pixels.width(), pixels.height()};
    size_t stride = static_cast<size_t>(frame_.bytesPerLine());
    // Format_RGB32 holds each pixel as the 32-bit value 0xffRRGGBB in the machine's byte order.
    const char* format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "bgr0" : "0rgb";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, frameSize},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, frame_.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(render_, params) < 0)
        frame_.fill(Qt::black);
    update();
}

void SoftwareSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (frame_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // The padding byte that libmpv leaves undefined is not looked at: the image is opaque.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), frame_);
}

void SoftwareSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    renderFrame();
}

// --- OpenGL -----------------------------------------------------------------------------------

OpenGlSurface::OpenGlSurface(mpv_handle* handle, QWidget* parent)
    : QOpenGLWidget(parent), VideoSurface(handle)
{
    receiver_ = this;
}

OpenGlSurface::~OpenGlSurface()
{
    // The base class deletes the GL context after this body: nothing of ours may hear of it.
    disconnect(contextGone_);
    freeRenderContext();
}

// Runs whenever the widget gets a new GL context: when it is first shown and after each move into
// another top-level window.
void OpenGlSurface::initializeGL()
{
    // The context goes when the widget moves into another top-level window, and at the end;
    // libmpv's GL objects must go with it.
    disconnect(contextGone_);
    contextGone_ = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { freeRenderContext(); },
        Qt::DirectConnection);

    mpv_opengl_init_params gl{&glProcAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        render_ = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(render_, &VideoSurface::onUpdate,
                                           static_cast<VideoSurface*>(this));
    notifyChanged();
}

void OpenGlSurface::freeRenderContext()
{
    if (!render_)
        return;
    // libmpv releases its GL objects here, so the context must be current.
    if (context())
        makeCurrent();
    mpv_render_context_free(render_);
    render_ = nullptr;
    if (context())
        doneCurrent();
    notifyChanged();
}

void OpenGlSurface::renderTo(unsigned framebuffer)
{
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(framebuffer), static_cast<int>(width() * ratio),
                       static_cast<int>(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render_, params);
}

void OpenGlSurface::paintGL()
{
    if (render_)
        renderTo(defaultFramebufferObject());
}

// A new frame: shown at the next paint. While the widget is hidden (the window sits in the
// tray) the frame is still taken, so that libmpv does not stall waiting for it.
void OpenGlSurface::frameReady()
{
    if (isVisible()) {
        update();
        return;
    }
    if (!context())
        return;
    makeCurrent();
    renderTo(defaultFramebufferObject());
    doneCurrent();
}

} // namespace media::mpv
