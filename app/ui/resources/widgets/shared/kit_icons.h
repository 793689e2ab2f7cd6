#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The small icons of the controls, menus and display pieces, drawn with the painter in one colour
// so they follow the theme and stay sharp at any scale.
enum class KitIcon {
    none,
    pinOutline,
    pinFilled,
    barChart,
    minusCircle,
    bin,
    refresh,
    search,
    sparkle,
    plus,
    swap,
    upload,
    download,
    history,
    checklist,
    moveToFolder,
    check,
    filter,
    ellipsis,
    chevronUpDown,
    chevronRight,
    helpCircle,
    globe,
    searchList,
    // Filled shapes, from pencil on (also used by the display pieces).
    pencil,
    mail,
    groupAdd,
    people,
    pause,
    arrowUp,
    arrowDown,
    appsGrid,
    apple,
    android,
    unfoldMore,
    block,
    brokenImage,
    plusBold,
    close,
    chevronDown,
    chevronUp,
    moreHorizontal,
    stop,
    // The main window's navigation, folders and notices.
    house,
    gear,
    person,
    chat,
    folderClosed,
    folderOpen,
    chevronLeft,
    flag,
    warning,
    play,
    send,
    openInNew,
    logout,
    dragIndicator,
    hourglass,
    copy,
    errorCircle,
    eye,
    hashTag,
    checkCircle,
    arrowUpRight,
    bolt,
};

// Draws the icon centred in the box (a square of the box's smaller side), on a 24-unit design
// grid scaled to that square. Line icons are stroked about 1.4 px wide; filled shapes are
// rasterised once per size, colour and pixel ratio when drawn without scaling or rotation.
void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color);
// The icon as a QIcon of `size` logical pixels (for buttons that take one), sharp at twice that.
QIcon kitIconImage(KitIcon icon, const QColor &color, int size = 14);
