// `messages`: the Hudson message base, one line per message, and with --text the bodies.
#include <algorithm>

#include "bbs_files.h"
#include "commands.h"
#include "bbs/hudson_records.h"
#include "output.h"

namespace inspect {

namespace {

// Ties a file of the base to the size of one record and to the noun that names such a record in a
// damage report.
struct BaseFile {
  const char* name;
  std::size_t unit;
  const char* what;
};

// This file is held only to a minimum size, not to whole records, so bytes after its one record
// are accepted. The four below must divide evenly into their units.
const BaseFile kInfo{"msginfo.bbs", bbs::kBaseInfoSize, "base information record"};
const BaseFile kHdr{"msghdr.bbs", bbs::kMsgHeaderSize, "header"};
const BaseFile kIdx{"msgidx.bbs", bbs::kMsgIndexEntrySize, "index entry"};
const BaseFile kToIdx{"msgtoidx.bbs", bbs::kMsgToIndexEntrySize, "name entry"};
const BaseFile kTxt{"msgtxt.bbs", bbs::kTextBlockSize, "text block"};

// The records of a file of whole records, or a Failure naming the piece that is not one.
Outcome<std::size_t> WholeRecords(const Bytes& bytes, const BaseFile& file) {
  // The odd bytes are taken to be at the end of the file. With a unit of 100, a file of 250 bytes
  // would be reported as 50 bytes at offset 200. An empty file has no tail and counts as 0
  // records.
  std::size_t tail = bytes.size() % file.unit;
  if (tail != 0)
    return Failure{kExitDamaged, std::string(file.name) + ": " + std::to_string(tail) + " bytes at offset " +
                                     std::to_string(bytes.size() - tail) + " are not a whole " +
                                     std::to_string(file.unit) + "-byte " + file.what};
  return bytes.size() / file.unit;
}

// The position of a name in the table is its bit number, so the order must not change. 0x09 has
// bits 0 and 3 set and gives "deleted private"; 0 gives an empty text.
std::string Attributes(std::uint8_t attr) {
  static const char* const kNames[] = {"deleted", "outnet", "netmail", "private",
                                       "received", "outecho", "local", "bit7"};
  std::string text;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(attr & (1 << bit))) continue;
    if (!text.empty()) text += ' ';
    text += kNames[bit];
  }
  return text;
}

}  // namespace

int MessagesCommand(Context& context) {
  bool withText = false;
  for (const std::string& arg : context.args) {
    if (arg != "--text") return End(context, {kExitUsage, "messages: unknown argument " + arg + " (use --text)"});
    withText = true;
  }
  Outcome<Bbs> loaded = LoadBbs(context.plat);
  if (!loaded.Ok()) return End(context, loaded.TheFailure());
  Bbs& bbs = loaded.Value();
  // Read in this order, the first that cannot be read ending the command.
  Bytes info, hdr, idx, toIdx, txt;
  for (auto [file, into] : {std::pair{&kInfo, &info}, std::pair{&kHdr, &hdr}, std::pair{&kIdx, &idx},
                            std::pair{&kToIdx, &toIdx}, std::pair{&kTxt, &txt}}) {
    // The base path is put directly in front of the file name, so it has to bring its own
    // separator.
    Outcome<Bytes> read = ReadWhole(context.plat, bbs.config.msgBasePath + file->name);
    if (!read.Ok()) return End(context, read.TheFailure());
    *into = std::move(read.Value());
  }
  // Checked before the record is decoded further down, so that DecodeBaseInfo is given at least
  // one full record.
  if (info.size() < bbs::kBaseInfoSize)
    return End(context, {kExitDamaged, std::string(kInfo.name) + ": " + std::to_string(info.size()) +
                                           " bytes, but its record takes 406 (the file ends at offset " +
                                           std::to_string(info.size()) + ")"});
  // Filled in the order of the list below; the names given to counts[0] to counts[3] after the
  // loop depend on that order.
  std::size_t counts[4] = {};
  std::size_t n = 0;
  for (auto [bytes, file] : {std::pair{&hdr, &kHdr}, std::pair{&idx, &kIdx}, std::pair{&toIdx, &kToIdx},
                             std::pair{&txt, &kTxt}}) {
    Outcome<std::size_t> whole = WholeRecords(*bytes, *file);
    if (!whole.Ok()) return End(context, whole.TheFailure());
    counts[n++] = whole.Value();
  }
  const std::size_t headers = counts[0], entries = counts[1], names = counts[2], blocks = counts[3];
  // Each header needs one index entry and one name entry. The number of text blocks is left out of
  // this comparison because a message may use several blocks or none; block ranges are checked for
  // each message instead.
  if (entries != headers || names != headers)
    return End(context, {kExitDamaged, std::string(kHdr.name) + " holds " + std::to_string(headers) +
                                           " headers but " + kIdx.name + " " + std::to_string(entries) +
                                           " entries and " + kToIdx.name + " " + std::to_string(names) +
                                           ": the base is damaged"});
  bbs::BaseInfo base = bbs::DecodeBaseInfo(info);

  Table table{{"number", "board", "from", "to", "subject", "date", "time", "attributes"}, {},
              {true, true, false, false, false, false, false, false}};
  // Runs parallel to table.rows: the loop adds one entry to both for each header, and the output
  // below uses one index for the two. Nothing is printed until every header has passed, so a
  // damaged base never yields half a listing.
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < headers; ++i) {
    // Stays inside the buffer because the header file was found to be a whole number of records.
    std::span<const std::uint8_t> at(hdr.data() + i * bbs::kMsgHeaderSize, bbs::kMsgHeaderSize);
    bbs::MsgHeader h = bbs::DecodeMsgHeader(at);
    // The range is half open: start block 5 with 2 blocks gives end 7, meaning blocks 5 and 6, and
    // needs a text file of at least 7 blocks. The sum is made in size_t, so it cannot wrap at the
    // width of the stored fields. A message with 0 blocks has an empty body.
    std::size_t first = h.startBlock, end = first + h.numBlocks;
    if (end > blocks)
      return End(context, {kExitDamaged, std::string(kHdr.name) + ": message " + std::to_string(h.msgNum) +
                                             " (header at offset " + std::to_string(i * bbs::kMsgHeaderSize) +
                                             ") uses text blocks " + std::to_string(first) + " to " +
                                             std::to_string(end - 1) + ", but " + kTxt.name + " holds " +
                                             std::to_string(blocks) + " blocks"});
    std::string body;
    for (std::size_t b = first; b < end; ++b)
      body += bbs::TextOf(bbs::DecodeTextBlock(
          std::span<const std::uint8_t>(txt.data() + b * bbs::kTextBlockSize, bbs::kTextBlockSize)));
    // Converted only after all blocks are joined, so a carriage return at the end of one block and
    // a line feed at the start of the next still make one line end.
    bodies.push_back(ShownAsLines(body));
    table.rows.push_back({static_cast<std::int64_t>(h.msgNum), static_cast<int>(h.board), Shown(h.whoFrom),
                          Shown(h.whoTo), Shown(h.subject), Shown(h.postDate), Shown(h.postTime),
                          Attributes(h.msgAttr)});
  }

  if (context.json) {
    Json json(context.out);
    json.BeginObject();
    json.Key("lowMsg");
    json.Value(Cell(static_cast<int>(base.lowMsg)));
    json.Key("highMsg");
    json.Value(Cell(static_cast<int>(base.highMsg)));
    json.Key("totalActive");
    json.Value(Cell(static_cast<int>(base.totalActive)));
    json.Key("messages");
    json.BeginArray();
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      json.BeginObject();
      // Cells are matched to keys by position, so the row built above must keep the order of the
      // column names.
      for (std::size_t c = 0; c < table.columns.size(); ++c) {
        json.Key(table.columns[c]);
        json.Value(table.rows[i][c]);
      }
      if (withText) {
        json.Key("text");
        json.String(bodies[i]);
      }
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return 0;
  }
  // The message count comes from the header file, the other three figures from the base
  // information record. They are shown side by side and not compared.
  context.out << headers << " messages; base information: lowest " << base.lowMsg << ", highest "
              << base.highMsg << ", " << base.totalActive << " active\n";
  if (headers > 0) PrintTable(context.out, table);
  if (withText) {
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      // Cells 0, 3 and 4 are the number, the addressee and the subject; a change in the column
      // order must be followed here.
      context.out << "\n== Message " << table.rows[i][0].text << " to " << table.rows[i][3].text << ": "
                  << table.rows[i][4].text << "\n" << bodies[i];
      // A body that does not end its last line gets a line end here, so the next heading still has
      // one blank line before it.
      if (!bodies[i].empty() && bodies[i].back() != '\n') context.out << "\n";
    }
  }
  return 0;
}

}  // namespace inspect
