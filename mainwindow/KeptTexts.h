#pragma once

#include <QString>
#include <array>
#include <functional>

// The language texts that the main window's areas switch between at run time (captions that follow the
// selection, status-bar templates, hints built on demand). They are looked up once per application of a
// language, so an area that updates reads the texts of the language applied last.
class TKeptTexts
{
public:
    static constexpr std::array KeptTextIds = {
        11018, 11021, 11026, 11036, 11037, 11038, 11041, 11042, 11043, 11061, 11062, 11065, 11067,
        11068, 11069, 11078, 11096, 11097, 11098, 11099, 11121, 11141, 11142, 11199, 11225, 11226,
        11235, 11236, 11238, 11240, 11241, 11245, 11246, 11247, 11249, 11250, 11255, 11283, 11296,
        11297, 11298, 11303, 11304, 11305, 11306, 11307, 11310, 11311, 11320, 11321, 11322, 11323, 11324, 11325, 11326, 12031, 12032, 12033, 12034,
        12035, 12036, 12037, 12038, 12039, 12041, 12042, 12043, 12044, 12045, 12046, 12047, 12048,
        12050, 12051, 12052, 12053, 12054, 12110, 12121, 12131, 12135, 12137, 12301, 12350, 13028,
        13044, 13201, 14071, 15068, 15072, 15073, 15077, 15078};

    // Looks every kept text up again; text gives the text of an id.
    void Refill(const std::function<QString(int id)> &text);
    // The text of id, one of KeptTextIds.
    const QString &operator[](int id) const;

    // " (" + text 13099 + ")": the mark of an automatic action armed for one time only.
    QString OnceMark;

private:
    std::array<QString, KeptTextIds.size()> texts;
};
