/*
 * Turns numeric archive result codes into fixed English texts through two independent switches
 * that keep no state. The two code ranges overlap with different meanings, so a code must go to
 * the function of the tool that gave it: 11 is "No files found" in the first and a memory error in
 * the second.
 */
#include "services/IntegrationServices.h"

QString UnzipResultText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Operation completed successfully");
    case 1:
        return QStringLiteral("Warnings occurred on one or more files");
    case 2:
        return QStringLiteral("Errors occurred on one or more files");
    case 3:
        return QStringLiteral("Sever error in archive");
    // Codes 4 to 8 share one text, so the exact code cannot be told from the message.
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return QStringLiteral("Insufficient memory");
    case 9:
        return QStringLiteral("Archive not found");
    case 10:
        return QStringLiteral("Bad or illegal parameters specified");
    case 11:
        return QStringLiteral("No files found");
    case 50:
        return QStringLiteral("Disk full");
    case 51:
        return QStringLiteral("Unexpected end of file");
    case 80:
        return QStringLiteral("Canceled by user");
    case 81:
        return QStringLiteral("No files found: All unsupported");
    case 82:
        return QStringLiteral("No files found: Bad password");
    // Negative codes and gaps such as 12 to 49 end here, so the result is never empty.
    default:
        return QStringLiteral("Unknown error");
    }
}

// Meant for failures only: 0 has no case here and would read "Unknown error", unlike in
// UnzipResultText.
QString RarErrorText(int code)
{
    switch (code) {
    case 10:
        return QStringLiteral("End of archive");
    case 11:
        return QStringLiteral("Not enough memory to initialize data structures");
    case 12:
        return QStringLiteral("CRC error, data damaged");
    case 13:
        return QStringLiteral("File is not valid RAR archive");
    case 14:
        return QStringLiteral("Unknown comment format");
    case 15:
        return QStringLiteral("File open error");
    case 16:
        return QStringLiteral("File create error");
    case 17:
        return QStringLiteral("File close error");
    case 18:
        return QStringLiteral("Read error");
    case 19:
        return QStringLiteral("Write error");
    case 20:
        return QStringLiteral("Buffer is too small for comment");
    case 30:
        return QStringLiteral("Encrypted archive entries cannot be unpacked");
    default:
        return QStringLiteral("Unknown error");
    }
}
