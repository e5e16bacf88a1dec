#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "ZipFixtures.h"
#include "foundation/AppContext.h"

// The bytes of the image as a BMP file.
inline QByteArray bmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A skin in the program's skins folder with 40 toolbar pictures and a toolbar background height pixels high;
// its path.
inline QString writePlainSkin(const QString &name, int height)
{
    QImage background(height, height, QImage::Format_RGB32);
    background.fill(Qt::gray);
    QImage buttons(16 * 40, 16, QImage::Format_RGB32);
    buttons.fill(Qt::darkGreen);
    const QString folder = AppContext().ProgramDir + QStringLiteral("Skins/");
    QDir().mkpath(folder);
    const QString path = folder + name + QStringLiteral(".skn");
    EXPECT_TRUE(writeZipArchive(path, {{name.toLower() + QStringLiteral(".cfg"), "TransparentColor=clFuchsia\n"},
                                       {QStringLiteral("tb_btn.bmp"), bmp(buttons)},
                                       {QStringLiteral("tb_bgrn.bmp"), bmp(background)}}));
    return path;
}
