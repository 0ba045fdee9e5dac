#include "shell/app.h"

namespace meshdeck {

void app::umamiDetail(ui::Ctx& c, const ui::Theme& t) {
    c.column({.fill = true, .gap = 12}, [&] {
        backRow(c);
        c.text("Umami", {.fontSize = 18, .bold = true});
        c.text("auto 60s", {.fontSize = 11, .color = t.muted});
    });
}

}  // namespace meshdeck
