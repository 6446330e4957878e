#include "platform/linux/shell/ImageIcons.h"

#include "platform/linux/shell/SymbolArtwork.h"
#include "platform/linux/shell/SystemColors.h"

#include <QIconEngine>
#include <QPainterPath>
#include <QPixmap>
#include <vector>

namespace ondrala::linux_shell {

void paintSwatch(QPainter& painter, const QRectF& box, const SwatchImage& swatch) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(box.topLeft());
    painter.scale(box.width() / SwatchImage::size, box.height() / SwatchImage::size);
    const QRectF square(0, 0, SwatchImage::size, SwatchImage::size);
    const QRectF inner = square.adjusted(SwatchImage::inset, SwatchImage::inset,
                                         -SwatchImage::inset, -SwatchImage::inset);
    QPainterPath path;
    path.addRoundedRect(inner, SwatchImage::cornerRadius, SwatchImage::cornerRadius);
    painter.fillPath(path, resolveColor(swatch.color));
    QPen stroke(resolveColor(Color::named(SystemColor::Gray).withAlpha(SwatchImage::strokeAlpha)),
                SwatchImage::strokeWidth);
    painter.strokePath(path, stroke);
    painter.restore();
}

namespace {

class RecipeIconEngine : public QIconEngine {
  public:
    RecipeIconEngine(Image image, QColor foreground)
        : image_(std::move(image)), foreground_(foreground) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (const auto* symbol = std::get_if<SymbolImage>(&image_)) {
            QColor color = symbol->paletteColor ? resolveColor(*symbol->paletteColor) : foreground_;
            paintSymbol(*painter, QRectF(rect), symbol->name, color);
        } else {
            paintSwatch(*painter, QRectF(rect), std::get<SwatchImage>(image_));
        }
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Painted at the device's resolution, not scaled up from a small bitmap.
    // Qt asks with the size in device pixels and the ratio to logical ones.
    //
    // Each size is painted once and kept: the tray's D-Bus export asks for
    // the same two sizes (22 and 64 px) every time the panel reads the item,
    // which a blinking item makes it do every phase. Painting the 64 px dot
    // anew each time would also hand the spans to Qt's thread pool.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        for (const auto& kept : painted_) {
            if (kept.size == size && kept.scale == scale)
                return kept.pixmap;
        }
        QPixmap pm(size);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        {
            QPainter painter(&pm);
            paint(&painter, QRect(QPoint(0, 0), pm.deviceIndependentSize().toSize()), mode, state);
        }
        // The image never changes, only the sizes asked for; a few are kept.
        if (painted_.size() == maxPainted)
            painted_.erase(painted_.begin());
        painted_.push_back({size, scale, pm});
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new RecipeIconEngine(image_, foreground_); }
    QString key() const override { return QStringLiteral("ondrala-recipe"); }

  private:
    struct Painted {
        QSize size;
        qreal scale;
        QPixmap pixmap;
    };
    static constexpr std::size_t maxPainted = 8;

    Image image_;
    QColor foreground_;
    std::vector<Painted> painted_;
};

} // namespace

QIcon iconForImage(const std::optional<Image>& image, const QColor& foreground) {
    if (!image)
        return QIcon();
    if (const auto* symbol = std::get_if<SymbolImage>(&*image)) {
        if (!hasSymbolArtwork(symbol->name))
            return QIcon();
    }
    return QIcon(new RecipeIconEngine(*image, foreground));
}

} // namespace ondrala::linux_shell
