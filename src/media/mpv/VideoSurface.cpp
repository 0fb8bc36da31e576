#include "media/mpv/VideoSurface.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>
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

VideoSurface* VideoSurface::create(mpv_handle* handle, QWidget* host)
{
    if (openGlAvailable()) {
        auto* surface = new OpenGlSurface(handle, host);
        if (surface->ready())
            return surface;
        delete surface; // no GL video here after all: draw in software
    }
    return new SoftwareSurface(handle, host);
}

// --- the host -----------------------------------------------------------------------------------

VideoHost::VideoHost(mpv_handle* handle, QWidget* parent) : QWidget(parent), mpv_(handle)
{
    setObjectName(QStringLiteral("videoSurface"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // Focus by a click only: the player control is the Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

VideoHost::~VideoHost()
{
    // The render context goes while the player it belongs to still stands.
    if (surface_)
        delete surface_->widget();
    surface_ = nullptr;
}

void VideoHost::ensureSurface()
{
    if (surface_)
        return;
    surface_ = VideoSurface::create(mpv_, this);
    QWidget* drawing = surface_->widget();
    layout()->addWidget(drawing);
    if (drawing->focusPolicy() != Qt::NoFocus) {
        const bool hadFocus = hasFocus();
        setFocusProxy(drawing);
        if (hadFocus)
            drawing->setFocus();
    }
    drawing->show();
}

void VideoSurface::onUpdate(void* surface)
{
    auto* self = static_cast<VideoSurface*>(surface);
    self->postUpdate(self->receiver_);
}

bool VideoSurface::createRenderContext(mpv_render_param* params)
{
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        render_ = nullptr;
        return false;
    }
    mpv_render_context_set_update_callback(render_, &VideoSurface::onUpdate,
                                           static_cast<VideoSurface*>(this));
    return true;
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
    createRenderContext(params);
}

SoftwareSurface::~SoftwareSurface()
{
    if (render_) {
        mpv_render_context_free(render_);
        render_ = nullptr;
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

// --- OpenGL ---------------------------------------------------------------------------------

OpenGlSurface::OpenGlSurface(mpv_handle* handle, QWidget* host) : VideoSurface(handle), host_(host)
{
    receiver_ = this;
    setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // Frames are drawn on the UI thread: a swap must not wait for the screen's refresh.
    format.setSwapInterval(0);
    setFormat(format);
    context_.setFormat(format);
    if (!context_.create())
        return;
    offscreen_.setFormat(context_.format());
    offscreen_.create();
    if (!context_.makeCurrent(&offscreen_))
        return;
    mpv_opengl_init_params gl{&glProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    createRenderContext(params);
    context_.doneCurrent();
    if (!render_)
        return;

    // The container owns this window from here on.
    container_ = QWidget::createWindowContainer(this, host);
    container_->setAttribute(Qt::WA_OpaquePaintEvent);
    container_->setFocusPolicy(Qt::ClickFocus);
}

OpenGlSurface::~OpenGlSurface()
{
    if (render_) {
        // libmpv releases its GL objects here, so the context must be current.
        context_.makeCurrent(&offscreen_);
        mpv_render_context_free(render_);
        render_ = nullptr;
        context_.doneCurrent();
    }
}

// Draws the current frame into the window; while the window is not on screen (the player sits
// in the tray) the frame is taken without drawing, so that libmpv never waits for it.
void OpenGlSurface::renderFrame()
{
    if (!render_)
        return;
    const bool onScreen = isExposed();
    if (!context_.makeCurrent(onScreen ? static_cast<QSurface*>(this) : &offscreen_))
        return;
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{static_cast<int>(context_.defaultFramebufferObject()),
                       std::max(1, static_cast<int>(width() * ratio)),
                       std::max(1, static_cast<int>(height() * ratio)), 0};
    int flipY = 1;
    int skip = onScreen ? 0 : 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render_, params);
    if (onScreen)
        context_.swapBuffers(this);
    context_.doneCurrent();
}

void OpenGlSurface::frameReady()
{
    renderFrame();
}

void OpenGlSurface::exposeEvent(QExposeEvent*)
{
    if (isExposed())
        renderFrame();
}

void OpenGlSurface::resizeEvent(QResizeEvent*)
{
    if (isExposed())
        renderFrame();
}

bool OpenGlSurface::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        renderFrame();
        return true;
    }
    if (forwardInput(event))
        return true;
    return QWindow::event(event);
}

// Mouse and keyboard input on the video goes to the host widget, as if it had been there: the
// control watches the host for double clicks and keys. The container fills the host, so the
// positions hold.
bool OpenGlSurface::forwardInput(QEvent* event)
{
    if (!container_ || !host_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        return true; // made below from the second press, as widgets get it
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QEvent::Type type = mouse->type();
        if (type == QEvent::MouseButtonPress) {
            const QStyleHints* hints = QGuiApplication::styleHints();
            const bool twice =
                mouse->button() == lastPress_.button &&
                mouse->timestamp() - lastPress_.time <
                    static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
                (mouse->position().toPoint() - lastPress_.position).manhattanLength() <=
                    hints->mouseDoubleClickDistance();
            if (twice) {
                type = QEvent::MouseButtonDblClick;
                lastPress_ = {};
            } else {
                lastPress_ = {mouse->button(), mouse->timestamp(), mouse->position().toPoint()};
            }
        }
        QMouseEvent copy(type, mouse->position(), mouse->scenePosition(), mouse->globalPosition(),
                         mouse->button(), mouse->buttons(), mouse->modifiers(),
                         mouse->pointingDevice());
        QCoreApplication::sendEvent(host_, &copy);
        return true;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QWheelEvent copy(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(),
                         wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                         wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(host_, &copy);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       static_cast<quint16>(key->count()));
        QCoreApplication::sendEvent(host_, &copy);
        return true;
    }
    default:
        return false;
    }
}

} // namespace media::mpv
