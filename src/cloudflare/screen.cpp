#include "shell/app.h"

namespace meshdeck {

void app::cloudflareDetail(ui::Ctx& c, const ui::Theme& t) {
    c.column({.fill = true, .gap = 12}, [&] {
        backRow(c);
        c.text("Cloudflare", {.fontSize = 18, .bold = true});
        c.text("auto 45s", {.fontSize = 11, .color = t.muted});
    });
}

}  // namespace meshdeck
