/*
 * Turns a symbol name into a one-colour drawing at a requested size. A lookup in the fixed table
 * gives an Entry, drawingFile() makes a path of it (a built-in resource or a file searched for in
 * the icon folders), and tinted() renders and recolours the SVG; for disc entries that drawing
 * cuts a hole in a filled circle. Search results and logged warnings stay in static containers
 * without a lock, so pixmap() belongs on the GUI thread, which QPixmap needs anyway. SymbolLabel
 * keeps a name, size and colour and asks for a new pixmap when a setter changes one of them.
 */
#include "controls/Symbols.h"

#include "base/Log.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <map>

// The resources live in the static library; naming them here keeps the
// linker from dropping them.
static void initSymbolResources()
{
    // The macro declares a function of the global namespace, so this helper has to stay outside
    // cardora; inside it, the reference would not link.
    Q_INIT_RESOURCE(cardora);
}

namespace cardora {

namespace {

enum class Origin { theme, resource };
enum class Shape {
    plain,
    disc, // the drawing is cut out of a filled disc ("….circle.fill")
};

// One row of the table. The file pointer is not owned and refers to a string literal. Theme names
// carry no extension, since themeFile() adds ".svg"; resource names include theirs.
struct Entry {
    Origin origin;
    const char* file; // theme icon name, or file name under :/symbols
    Shape shape = Shape::plain;
};

// name → drawing. Adwaita's symbolic icons are drawn on a 16-pixel grid in one
// colour, which is what lets us tint them.
const std::map<QString, Entry>& table()
{
    // Built on first use and constant afterwards, so references to entries stay valid. The map's
    // key order is what makes names() sorted. Names may share a drawing: "link" and
    // "link.circle.fill" use the same file and differ in shape.
    static const std::map<QString, Entry> entries{
        {QStringLiteral("arrow.clockwise"), {Origin::theme, "view-refresh-symbolic"}},
        {QStringLiteral("arrow.down.circle.fill"), {Origin::resource, "arrow.down.svg", Shape::disc}},
        {QStringLiteral("arrow.down.to.line"), {Origin::theme, "document-save-symbolic"}},
        {QStringLiteral("arrow.right"), {Origin::resource, "arrow.right.svg"}},
        {QStringLiteral("arrow.triangle.2.circlepath"), {Origin::theme, "emblem-synchronizing-symbolic"}},
        {QStringLiteral("book.fill"), {Origin::theme, "accessories-dictionary-symbolic"}},
        {QStringLiteral("brain.head.profile"), {Origin::resource, "brain.head.profile.svg"}},
        {QStringLiteral("bubble.left.and.bubble.right.fill"), {Origin::resource, "bubble.left.and.bubble.right.fill.svg"}},
        {QStringLiteral("character.book.closed.fill"), {Origin::theme, "accessories-dictionary-symbolic"}},
        {QStringLiteral("checkmark"), {Origin::theme, "object-select-symbolic"}},
        {QStringLiteral("checkmark.circle.fill"), {Origin::theme, "object-select-symbolic", Shape::disc}},
        {QStringLiteral("checkmark.square.fill"), {Origin::theme, "checkbox-checked-symbolic"}},
        {QStringLiteral("chevron.down"), {Origin::theme, "go-down-symbolic"}},
        {QStringLiteral("chevron.left"), {Origin::theme, "go-previous-symbolic"}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), {Origin::resource, "chevron.left.forwardslash.chevron.right.svg"}},
        {QStringLiteral("chevron.right"), {Origin::theme, "go-next-symbolic"}},
        {QStringLiteral("circle"), {Origin::resource, "circle.svg"}},
        {QStringLiteral("cross.case.fill"), {Origin::resource, "cross.case.fill.svg"}},
        {QStringLiteral("desktopcomputer"), {Origin::theme, "video-display-symbolic"}},
        {QStringLiteral("doc.on.doc"), {Origin::theme, "edit-copy-symbolic"}},
        {QStringLiteral("ellipsis.circle.fill"), {Origin::theme, "view-more-horizontal-symbolic", Shape::disc}},
        {QStringLiteral("envelope"), {Origin::theme, "mail-unread-symbolic"}},
        {QStringLiteral("exclamationmark.triangle.fill"), {Origin::theme, "dialog-warning-symbolic"}},
        {QStringLiteral("gearshape"), {Origin::theme, "emblem-system-symbolic"}},
        {QStringLiteral("globe"), {Origin::resource, "globe.svg"}},
        {QStringLiteral("hand.drag"), {Origin::theme, "list-drag-handle-symbolic"}},
        {QStringLiteral("hand.raised.circle.fill"), {Origin::resource, "hand.raised.svg", Shape::disc}},
        {QStringLiteral("info.circle.fill"), {Origin::resource, "info.svg", Shape::disc}},
        {QStringLiteral("keyboard"), {Origin::theme, "input-keyboard-symbolic"}},
        {QStringLiteral("lightbulb.fill"), {Origin::theme, "dialog-information-symbolic"}},
        {QStringLiteral("link"), {Origin::resource, "link.svg"}},
        {QStringLiteral("link.circle.fill"), {Origin::resource, "link.svg", Shape::disc}},
        {QStringLiteral("list.bullet.rectangle.fill"), {Origin::theme, "view-list-bullet-symbolic"}},
        {QStringLiteral("paperplane.fill"), {Origin::theme, "mail-send-symbolic"}},
        {QStringLiteral("person.circle.fill"), {Origin::theme, "avatar-default-symbolic", Shape::disc}},
        {QStringLiteral("person.crop.circle.badge.checkmark"), {Origin::resource, "person.crop.circle.badge.checkmark.svg"}},
        {QStringLiteral("person.crop.circle.fill"), {Origin::theme, "avatar-default-symbolic", Shape::disc}},
        {QStringLiteral("person.fill.questionmark"), {Origin::resource, "person.fill.questionmark.svg"}},
        {QStringLiteral("person.text.rectangle.fill"), {Origin::theme, "contact-new-symbolic"}},
        {QStringLiteral("photo.badge.plus"), {Origin::theme, "insert-image-symbolic"}},
        {QStringLiteral("photo.badge.plus.fill"), {Origin::theme, "insert-image-symbolic"}},
        {QStringLiteral("plus.circle.fill"), {Origin::theme, "list-add-symbolic", Shape::disc}},
        {QStringLiteral("rectangle.3.group.fill"), {Origin::resource, "rectangle.3.group.fill.svg"}},
        {QStringLiteral("sparkle.text.clipboard"), {Origin::theme, "edit-paste-symbolic"}},
        {QStringLiteral("sparkles"), {Origin::resource, "sparkles.svg"}},
        {QStringLiteral("sparkles.text.clipboard.fill"), {Origin::theme, "edit-paste-symbolic"}},
        {QStringLiteral("square"), {Origin::resource, "square.svg"}},
        {QStringLiteral("square.and.arrow.down.fill"), {Origin::resource, "square.and.arrow.down.fill.svg"}},
        {QStringLiteral("square.and.pencil"), {Origin::theme, "document-edit-symbolic"}},
        {QStringLiteral("square.grid.2x2"), {Origin::theme, "view-grid-symbolic"}},
        {QStringLiteral("square.stack.3d.forward.dottedline"), {Origin::theme, "view-paged-symbolic"}},
        {QStringLiteral("square.stack.3d.up.fill"), {Origin::resource, "square.stack.3d.up.fill.svg"}},
        {QStringLiteral("text.alignleft"), {Origin::theme, "format-justify-left-symbolic"}},
        {QStringLiteral("text.cursor"), {Origin::theme, "insert-text-symbolic"}},
        {QStringLiteral("trash"), {Origin::theme, "user-trash-symbolic"}},
        {QStringLiteral("tray"), {Origin::resource, "tray.svg"}},
        {QStringLiteral("tray.2"), {Origin::resource, "tray.2.svg"}},
        {QStringLiteral("xmark.circle.fill"), {Origin::theme, "window-close-symbolic", Shape::disc}},
    };
    return entries;
}

// The folders to search, in order of preference: Qt's own theme paths, then the "icons" folder of
// each data location, then the usual system folder as a last resort. removeDuplicates() keeps the
// first occurrence, so the order survives.
QStringList iconRoots()
{
    QStringList roots = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        roots << data + QStringLiteral("/icons");
    roots << QStringLiteral("/usr/share/icons");
    roots.removeDuplicates();
    return roots;
}

// The Adwaita file of a symbolic icon; empty when the theme is not installed.
QString themeFile(const QString& iconName)
{
    // Misses are cached as well as hits, so an icon that was not found stays missing until the
    // program restarts, and the folders are not walked again for it.
    static QHash<QString, QString> cache;
    if (const auto found = cache.constFind(iconName); found != cache.constEnd())
        return *found;
    QString result;
    for (const QString& root : iconRoots()) {
        for (const char* size : {"scalable", "symbolic"}) {
            const QDir base(root + QStringLiteral("/Adwaita/") + QLatin1String(size));
            if (!base.exists())
                continue;
            // The table does not say which context folder holds an icon, so each subfolder is
            // tried. The first match wins, with "scalable" looked at before "symbolic" within a
            // root.
            for (const QString& context : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString candidate = base.filePath(context + u'/' + iconName + QStringLiteral(".svg"));
                if (QFileInfo::exists(candidate)) {
                    result = candidate;
                    break;
                }
            }
            // The break above leaves just the context loop; this check and the one below carry the
            // hit out through the size and root loops, so a later root cannot replace it.
            if (!result.isEmpty())
                break;
        }
        if (!result.isEmpty())
            break;
    }
    cache.insert(iconName, result);
    return result;
}

// Gives a path that QSvgRenderer can open. Theme entries may give an empty string, while resource
// entries give a path without checking that it exists.
QString drawingFile(const Entry& entry)
{
    // A static initialiser runs once, so the resources are registered before the first
    // ":/symbols/" path is handed out and later calls cost nothing.
    static const bool resourcesReady = (initSymbolResources(), true);
    Q_UNUSED(resourcesReady);
    if (entry.origin == Origin::resource)
        return QStringLiteral(":/symbols/") + QLatin1String(entry.file);
    return themeFile(QLatin1String(entry.file));
}

// Logs each distinct text once per run. The callers put the symbol name into the text, so every
// missing symbol gets its own line, but repeated drawing does not fill the log.
void warnOnce(const QString& text)
{
    static QSet<QString> warned;
    if (warned.contains(text))
        return;
    warned.insert(text);
    logLine(QStringLiteral("⚠️ ") + text);
}

// The drawing as an alpha mask in the given colour, fitted into a square.
QImage tinted(const QString& file, int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    // An unreadable drawing leaves the square transparent instead of failing: a plain symbol is
    // then blank, and a disc symbol is a full disc without a hole.
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the fill colour only where the SVG left alpha, in proportion to it. The
    // drawing's own colours vanish, and an edge pixel covered by half gets the new colour at half
    // strength, so edges stay smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

QStringList Symbols::names()
{
    QStringList result;
    for (const auto& [name, entry] : table())
        result << name;
    return result;
}

// Asks the table alone: a known name can still give an empty pixmap when its theme file is not
// found.
bool Symbols::contains(const QString& name)
{
    return table().count(name) != 0;
}

// Describes the table row without touching the disk. For "arrow.down.circle.fill" the result is
// "resource:arrow.down.svg+circle"; an unknown name gives an empty string.
QString Symbols::source(const QString& name)
{
    const auto found = table().find(name);
    if (found == table().end())
        return {};
    const Entry& entry = found->second;
    QString text = (entry.origin == Origin::theme ? QStringLiteral("theme:") : QStringLiteral("resource:"))
                   + QLatin1String(entry.file);
    if (entry.shape == Shape::disc)
        text += QStringLiteral("+circle");
    return text;
}

QPixmap Symbols::pixmap(const QString& name, int pixelSize, const QColor& color, qreal devicePixelRatio)
{
    const auto found = table().find(name);
    if (found == table().end()) {
        warnOnce(QStringLiteral("Unknown symbol: ") + name);
        return {};
    }
    const Entry& entry = found->second;
    const QString file = drawingFile(entry);
    // Only theme entries can end up here, since a resource path is never empty.
    if (file.isEmpty()) {
        warnOnce(QStringLiteral("Icon theme Adwaita not found; symbol ") + name + QStringLiteral(" is left out"));
        return {};
    }
    // Drawing happens in device pixels: size 16 at ratio 1.5 gives a side of 24. The lower bound
    // of 1 keeps a zero or negative size from producing a null image that cannot be painted on.
    const int side = qMax(1, qRound(pixelSize * devicePixelRatio));
    QImage image;
    if (entry.shape == Shape::disc) {
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, side, side));
        // The glyph takes 56 % of the disc. A side of 24 gives 13.44, rounded to 13, and an offset
        // of 5.5 on both axes, which is why the position below is a QPointF.
        const int glyph = qMax(1, qRound(side * 0.56));
        const QImage cut = tinted(file, glyph, Qt::black);
        // DestinationOut removes the disc where the glyph has alpha, so the background shows
        // through the symbol. Only the glyph's alpha counts; black serves as an opaque colour.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(QPointF((side - glyph) / 2.0, (side - glyph) / 2.0), cut);
    } else {
        image = tinted(file, side, color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Without the ratio, the 24-pixel image of the example would be shown 24 logical pixels wide
    // instead of 16.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// Renders each size from the SVG, so small icons are not scaled-down large ones. For an unknown
// name the pixmaps are null, addPixmap() ignores them and the icon stays null.
QIcon Symbols::icon(const QString& name, const QColor& color)
{
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48})
        icon.addPixmap(pixmap(name, size, color));
    return icon;
}

SymbolLabel::SymbolLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent)
    : QLabel(parent), m_name(name), m_pixelSize(pixelSize), m_color(color)
{
    setAlignment(Qt::AlignCenter);
    render();
}

void SymbolLabel::setSymbol(const QString& name)
{
    // The setters return early on an equal value, because render() reads and rasterises the SVG
    // again each time.
    if (name == m_name)
        return;
    m_name = name;
    render();
}

void SymbolLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    render();
}

void SymbolLabel::setPixelSize(int pixelSize)
{
    if (pixelSize == m_pixelSize)
        return;
    m_pixelSize = pixelSize;
    render();
}

void SymbolLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal)
        render();
}

// Draws for the device pixel ratio at the time of the call; the pixmap does not follow a later
// change by itself.
void SymbolLabel::render()
{
    setPixmap(Symbols::pixmap(m_name, m_pixelSize, m_color, devicePixelRatioF()));
    // The size is in logical pixels and is fixed even when the pixmap is empty, so a missing
    // symbol leaves a gap and does not shift its neighbours.
    setFixedSize(m_pixelSize, m_pixelSize);
}

} // namespace cardora
