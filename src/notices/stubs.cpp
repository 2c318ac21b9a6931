// Placeholder until the notices land.
#include "notices/message_base.h"
#include "notices/templates.h"
namespace notices {
// The functions in this block have empty bodies and unnamed parameters, so a call changes nothing
// and reports nothing.
void OpenMessageBase(run::Run&) {}
void AppendMessage(run::Run&, std::span<const std::uint8_t>, std::string_view, std::string_view, std::string_view, std::uint8_t) {}
void CloseMessageBase(run::Run&) {}
void PrepareNotices(run::Run&) {}
void PostNotice(run::Run&, accounting::NoticeKind, const bbs::UserRecord&) {}
}  // namespace notices
namespace notices {
std::string_view DefaultSubject(accounting::NoticeKind, bool) { return {}; }
// Value-initialised result: an empty body, an empty subject and no offsets. The clock is not
// called.
ExpandedNotice ExpandNotice(std::span<const std::uint8_t>, std::string_view, const bbs::UserRecord&,
                            const bbs::SystemConfig&, const std::function<platform::DateTime()>&) { return {}; }
}  // namespace notices
