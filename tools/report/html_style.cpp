/*
 * Holds the report page's style sheet as one constant string, with screen rules first and print
 * rules last.
 */
#include "tools/report/html_style.h"

namespace kavo::tools::report {

// Colours are variables on :root, so the dark and print blocks change the look by redefining the
// same five names. The print block has to stay after the dark one: both selectors weigh the same
// and the later wins, which gives black on white on paper even under a dark scheme. In print,
// thead as a header group can repeat on each page, while tfoot as a row group appears once, after
// the last row. The .rising and .falling stripes are background images, so a background colour on
// the same element shows through their transparent parts. The literal ends only at the delimiter
// with css in it, so quotes and brackets need no escaping.
const char* const kHtmlStyle = R"css(
:root{color-scheme:light dark;--fg:#1d1d1f;--bg:#fff;--muted:#5f6368;--line:#dadce0;--head:#f1f3f4}
@media (prefers-color-scheme:dark){:root{--fg:#e8eaed;--bg:#17181a;--muted:#a8abb0;--line:#3c4043;--head:#24262a}}
*{box-sizing:border-box}
body{margin:0 auto;max-width:860px;padding:24px;font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;color:var(--fg);background:var(--bg)}
h1{font-size:26px;line-height:1.2;margin:0 0 4px;overflow-wrap:anywhere}
h2{font-size:17px;margin:28px 0 6px}
.period{color:var(--muted);margin:0}
.summary{display:flex;flex-wrap:wrap;gap:12px 32px;margin:16px 0 8px;padding:0;list-style:none}
.summary li{display:flex;flex-direction:column}
.summary .label{color:var(--muted);font-size:13px}
.summary .value{font-size:22px;font-weight:600;font-variant-numeric:tabular-nums}
figure{margin:12px 0 0}
svg{display:block;max-width:100%;height:auto}
table{border-collapse:collapse;width:100%}
th,td{padding:4px 8px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
thead th{background:var(--head);font-weight:600;font-size:13px}
.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.tags{overflow-wrap:anywhere}
tfoot td{font-weight:600;border-top:2px solid var(--fg);border-bottom:0}
.sw{display:inline-block;width:10px;height:10px;margin-right:6px;border-radius:2px}
.rising{background-image:repeating-linear-gradient(-45deg,transparent 0 2px,rgba(255,255,255,.6) 2px 4px)}
.falling{background-image:repeating-linear-gradient(45deg,transparent 0 2px,rgba(255,255,255,.6) 2px 4px)}
.tag+.tag{margin-left:10px}
.notag{color:var(--muted);font-style:italic}
footer{margin-top:28px;color:var(--muted);font-size:13px}
footer p{margin:4px 0}
@media print{
@page{margin:10mm}
:root{--fg:#000;--bg:#fff;--muted:#444;--line:#bbb;--head:#eee}
body{max-width:none;padding:0;font-size:8pt;line-height:1.15}
h1{font-size:14pt}
h2{font-size:10pt;margin:8pt 0 2pt;break-after:avoid}
.summary{margin:4pt 0;gap:4pt 24pt}
.summary .value{font-size:11pt}
.summary .label{font-size:7.5pt}
th,td{padding:.5pt 4pt}
thead th{font-size:7.5pt}
tr,figure,.summary,h1,.period{break-inside:avoid}
thead{display:table-header-group}
tfoot{display:table-row-group}
svg{width:100%;max-height:50mm}
footer{margin-top:6pt;font-size:7pt}
}
)css";

}  // namespace kavo::tools::report
