/*
 * Checks functions that read tagged text and addresses, by running tables of inputs and comparing
 * whole results. For the options parser, a record is filled with marker values, parsed into in
 * place, then flattened to a map of strings and compared with the same map taken before the call
 * plus the listed changes. So a row proves both what the tags set and what they leave untouched.
 * The other two tests call their function directly and look at the strings it changed.
 */
#include <gtest/gtest.h>
#include <map>

#include "widgets/UrlOptionTags.h"

namespace {

using Fields = std::map<QString, QString>;

// Turning every value into text lets one comparison cover the record, and a failure prints field
// names with their values. A field left out of this map would escape the checks, so a new option
// needs an entry here and a marker in passedIn.
Fields fieldsOf(const TUrlOptions &o)
{
    return {{"Category", QString::number(o.Category)},
            {"Referer", o.Referer},
            {"Description", o.Description},
            {"SavePath", o.SavePath},
            {"FileName", o.FileName},
            {"User", o.User},
            {"Password", o.Password},
            {"SectionsLimit", QString::number(o.SectionsLimit)},
            {"Priority", QString::number(o.Priority)},
            {"Cookies", o.Cookies},
            {"PostData", o.PostData},
            {"Hidden", QString::number(o.Hidden)},
            {"Start", QString::number(o.Start)},
            {"Mirrors", o.Mirrors},
            {"DownloadID", QString::number(o.DownloadID)},
            {"URL", o.URL},
            {"VideoQuality", QString::number(o.VideoQuality)},
            {"IsMp3", QString::number(o.IsMp3)},
            {"FileExtension", o.FileExtension},
            {"TaskID", o.TaskID},
            {"UserAgent", o.UserAgent}};
}

// What a caller passes in: every output set, so that a field the tags leave alone shows.
TUrlOptions passedIn(const QString &url)
{
    TUrlOptions o;
    // 7 and "kept" differ from the values the table expects the tags to give, so an untouched
    // field can't pass for a parsed one.
    o.Category = o.SectionsLimit = o.DownloadID = o.VideoQuality = 7;
    o.Priority = o.Hidden = o.Start = 7;
    o.Referer = o.Description = o.SavePath = o.FileName = o.User = o.Password = o.Cookies = o.PostData =
        o.Mirrors = o.FileExtension = o.TaskID = o.UserAgent = QStringLiteral("kept");
    o.URL = url;
    // Starts true because the parser is expected to reset it: rows without an mp3 type must end
    // with "0".
    o.IsMp3 = true;
    return o;
}

} // namespace

TEST(UrlOptionTags, ReadTheTagsIntoTheOptionsTheyName)
{
    // The range sits between two other parameters, so cutting it must leave one separator:
    // ?id=9&range=0-65535&itag=22 becomes ?id=9&itag=22.
    const QString stream = "http://r3.googlevideo.com/videoplayback?id=9&range=0-65535&itag=22";
    struct Case
    {
        QString tags;
        QString url; // passed in
        // Only the differences from passedIn; IsMp3 becoming "0" is implied.
        Fields changed;
        qint32 keepVideoCookies = 0;
    };
    // Unreadable numbers fall back per field: priority x or -1 gives 255, start x gives 1, hidden
    // x gives 0. An empty category is no value, so 7 stays. A given address wins over the url tag,
    // and mirrors are read by number until the first gap, so mirror4 is dropped when mirror3 is
    // absent.
    const Case cases[] = {
        {"<url>http://h/f.zip</url> <referer>http://h/page</referer> ", "",
         {{"URL", "http://h/f.zip"}, {"Referer", "http://h/page"}}},
        {"<category>x</category> <priority>x</priority> <start>0</start> <hidden>x</hidden> ", "",
         {{"Category", "1"}, {"Priority", "255"}, {"Start", "0"}, {"Hidden", "0"}}},
        {"<priority>-1</priority> <start>x</start> <videoquality>x</videoquality> <did>12</did> ", "",
         {{"Priority", "255"}, {"Start", "1"}, {"VideoQuality", "-1"}, {"DownloadID", "12"}}},
        {"<url>http://h/other</url> <savepath>  /home/u/dl  </savepath> ", "http://h/given",
         {{"URL", "http://h/given"}, {"SavePath", "/home/u/dl"}}},
        {"<mirror1>http://a/</mirror1> <mirror2>http://b/</mirror2> <mirror4>http://d/</mirror4> ", "",
         {{"Mirrors", "http://a/\r\nhttp://b/"}}},
        {"<category></category> <user>u</user> <password>p</password> <post>a=1</post> "
         "<user-agent>UA</user-agent> <taskid>t</taskid> <fileExtension>mkv</fileExtension> ",
         "", {{"User", "u"}, {"Password", "p"}, {"PostData", "a=1"}, {"UserAgent", "UA"}, {"TaskID", "t"},
              {"FileExtension", "mkv"}}},
        // A stream address loses its byte range only when a page title came with it.
        {"<title>Two Words</title> ", stream,
         {{"URL", "http://r3.googlevideo.com/videoplayback?id=9&itag=22"}, {"FileName", "Two Words"}}},
        {"<referer>http://h/</referer> ", stream, {{"Referer", "http://h/"}}},
        // The title's words stop at the site's own name; its trailing dash goes.
        {"<title>My Holiday Film - YouTube extra</title> <mimetype>MP4</mimetype> <filename>f.bin</filename> ",
         "https://www.youtube.com/get_video?id=1", {{"FileName", "My Holiday Film.mp4"}, {"Cookies", ""}}},
        {"<title>Long enough title | A slogan</title> ", "http://h.example.org/v.flv",
         {{"FileName", "Long enough title"}}},
        {"<title>Song Title Here</title> <mimetype>mp3</mimetype> <filename>f.mp3</filename> ", "http://h/s",
         {{"FileName", ""}, {"IsMp3", "1"}}},
        {"<title>Single</title> <filename>f.bin</filename> ", "http://h/s", {{"FileName", ""}}},
        {"<title>Caf\xc3\xa9 Clip Today</title> ", "http://h/s", {{"FileName", "Café Clip Today"}}},
        // A stream from a watch page downloads the page; an embedded player's page becomes the watch page.
        {"<title>A B</title> <referer>https://www.youtube.com/watch?v=Ab1</referer> ", stream,
         {{"URL", "https://www.youtube.com/watch?v=Ab1"},
          {"Referer", "https://www.youtube.com/watch?v=Ab1"},
          {"Mirrors", "http://r3.googlevideo.com/videoplayback?id=9&itag=22"},
          {"Cookies", ""}}},
        {"<title>A B</title> <referer>https://www.youtube.com/embed/XyZ9?autoplay=1</referer> ", stream,
         {{"URL", "http://www.youtube.com/watch?v=XyZ9"}, {"Referer", ""}, {"Cookies", ""}}},
        // The video site's cookies stay out unless the option keeps them, also those passed in.
        {"<cookies>c=1</cookies> ", "https://www.youtube.com/watch?v=1", {{"Cookies", ""}}},
        {"<cookies>c=1</cookies> ", "https://www.youtube.com/watch?v=1", {{"Cookies", "c=1"}}, 1},
        {"<cookies>c=1</cookies> ", "http://h/f", {{"Cookies", "c=1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tags.toStdString());
        TUrlOptions options = passedIn(c.url);
        // Taken before the parser runs, since it changes options in place.
        Fields expected = fieldsOf(options);
        // Must precede the loop, so that the mp3 row can set it back to "1".
        expected["IsMp3"] = "0";
        // A misspelt field name would add a key that the actual map lacks, and the comparison
        // would fail.
        for (const auto &[name, value] : c.changed)
            expected[name] = value;
        ParseUrlOptions(c.tags, options, c.keepVideoCookies);
        EXPECT_EQ(fieldsOf(options), expected);
    }
}

// The cut runs from "/frag(" to the next slash, which stays: /v/frag(3)/x.mp4 becomes /v/x.mp4.
// Without a later slash it runs to the end. It happens only if the site's name is in the address
// or in the alternative text, as the second and third rows show.
TEST(UrlOptionTags, StripUrlSegmentCutsUpToTheTerminatorOrTheEnd)
{
    struct Case
    {
        QString url;
        QString altText;
        QString stripped;
    };
    const Case cases[] = {
        {"http://a.site.tv/v/frag(3)/x.mp4", "", "http://a.site.tv/v/x.mp4"},
        {"http://cdn.other/v/frag(3)", "http://a.site.tv/page", "http://cdn.other/v"},
        {"http://cdn.other/v/frag(3)/x.mp4", "", "http://cdn.other/v/frag(3)/x.mp4"},
        {"http://a.site.tv/v/x.mp4", "", "http://a.site.tv/v/x.mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // A copy, because the function edits its argument and the table is const.
        QString url = c.url;
        StripUrlSegment(url, "site.tv", "/frag(", u'/', c.altText);
        EXPECT_EQ(url, c.stripped);
    }
}

// Unlike the options parser, which leaves fields without a tag alone, this function must clear its
// outputs: with no referer tag, "old" becomes empty.
TEST(UrlOptionTags, ReadRefererAndCookiesStartsFromNothing)
{
    QString referer = "old";
    QString cookies = "old";
    ReadRefererAndCookies("<cookies>s=1</cookies> ", 0, referer, cookies);
    EXPECT_EQ(referer, "");
    EXPECT_EQ(cookies, "s=1");
}
