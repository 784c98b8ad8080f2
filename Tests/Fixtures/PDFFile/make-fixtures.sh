#!/usr/bin/env bash
# Writes the PDF file layer's fixtures. Each is a full save by MuPDF (mutool), so it has one
# classic cross-reference table and no earlier update, like the files the program edits.
# The hand-written sources below need no correct offsets: mutool rebuilds the table.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An object with a stream, its /Length counted here.
stream() { # number, extra dictionary entries, data
    printf '%s 0 obj\n<< %s /Length %d >>\nstream\n%s\nendstream\nendobj\n' "$1" "$2" "${#3}" "$3"
}

# Three pages of text, the second rotated.
cat > "$work/p1.txt" <<'PAGE'
%%MediaBox 0 0 612 792
%%Font F1 Helvetica
BT /F1 24 Tf 72 700 Td (First page) Tj ET
PAGE
cat > "$work/p2.txt" <<'PAGE'
%%MediaBox 0 0 612 792
%%Rotate 90
%%Font F1 Helvetica
BT /F1 12 Tf 72 700 Td (Second page, rotated) Tj ET
0 0 1 rg 100 100 200 50 re f
PAGE
cat > "$work/p3.txt" <<'PAGE'
%%MediaBox 0 0 300 400
%%Font F1 Times-Roman
BT /F1 10 Tf 20 360 Td [(Kerned) -250 (text)] TJ ET
PAGE
mutool create -o text-pages.pdf "$work/p1.txt" "$work/p2.txt" "$work/p3.txt"

# A nested page tree: attributes set on inner nodes, an inline image.
{
    printf '%%PDF-1.7\n'
    printf '1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n'
    printf '2 0 obj\n<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >> >>\nendobj\n'
    printf '3 0 obj\n<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 90 >>\nendobj\n'
    printf '4 0 obj\n<< /Type /Page /Parent 3 0 R /Contents 8 0 R >>\nendobj\n'
    printf '5 0 obj\n<< /Type /Page /Parent 3 0 R /Rotate 180 /CropBox [10 10 600 780] /Contents 9 0 R >>\nendobj\n'
    printf '7 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 11 0 R >>\nendobj\n'
    stream 8 "" 'BT /F1 18 Tf 72 700 Td (Inherits a quarter turn) Tj ET'
    stream 9 "" 'BT /F1 18 Tf 72 700 Td (Turned half way) Tj ET'
    printf '10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n'
    stream 11 "" 'q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00FF FF00> EI Q BT /F1 9 Tf 10 10 Td (Small) Tj ET'
    printf 'trailer\n<< /Root 1 0 R /Info << /Title (Page tree) >> >>\n%%%%EOF\n'
} > "$work/tree.pdf"
mutool clean "$work/tree.pdf" page-tree.pdf 2>/dev/null

# An interactive form: a text field under a parent with a name, a checkbox, a radio group
# with two kids, a pushbutton, and a link that is not a widget.
drawing='0 0 1 rg 0 0 20 20 re f'
{
    printf '%%PDF-1.7\n'
    printf '1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>\nendobj\n'
    printf '2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n'
    printf '3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /Helv 5 0 R >> >> /Annots [11 0 R 20 0 R 31 0 R 32 0 R 40 0 R 50 0 R] >>\nendobj\n'
    stream 4 "" 'BT /Helv 12 Tf 72 720 Td (Name:) Tj ET'
    printf '5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n'
    printf '6 0 obj\n<< /Fields [10 0 R 20 0 R 30 0 R 40 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>\nendobj\n'
    printf '10 0 obj\n<< /T (person) /Kids [11 0 R] >>\nendobj\n'
    printf '11 0 obj\n<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Parent 10 0 R /Rect [150 700 400 730] /V (Ada) /DA (/Helv 12 Tf 0 g) /F 4 /P 3 0 R >>\nendobj\n'
    printf '20 0 obj\n<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [72 600 92 620] /F 4 /P 3 0 R /AP << /N << /Yes 21 0 R /Off 22 0 R >> >> >>\nendobj\n'
    stream 21 "/Type /XObject /Subtype /Form /BBox [0 0 20 20]" "$drawing"
    stream 22 "/Type /XObject /Subtype /Form /BBox [0 0 20 20]" ''
    printf '30 0 obj\n<< /FT /Btn /Ff 49152 /T (choice) /V /B /Kids [31 0 R 32 0 R] >>\nendobj\n'
    printf '31 0 obj\n<< /Type /Annot /Subtype /Widget /Parent 30 0 R /AS /Off /Rect [72 500 92 520] /F 4 /P 3 0 R /AP << /N << /A 21 0 R /Off 22 0 R >> >> >>\nendobj\n'
    printf '32 0 obj\n<< /Type /Annot /Subtype /Widget /Parent 30 0 R /AS /B /Rect [100 500 120 520] /F 4 /P 3 0 R /AP << /N << /B 21 0 R /Off 22 0 R >> >> >>\nendobj\n'
    printf '40 0 obj\n<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (submit) /Rect [72 400 172 430] /F 4 /P 3 0 R /AP << /N 21 0 R >> >>\nendobj\n'
    printf '50 0 obj\n<< /Type /Annot /Subtype /Link /Rect [72 300 172 330] /Border [0 0 0] >>\nendobj\n'
    printf 'trailer\n<< /Root 1 0 R >>\n%%%%EOF\n'
} > "$work/form.pdf"
mutool clean "$work/form.pdf" form-fields.pdf 2>/dev/null

# The same form as a save can leave it: the checkbox and the second radio button each reduced
# to a single drawing without their on and off states.
sed -e 's|/AP << /N << /Yes 21 0 R /Off 22 0 R >> >>|/AP << /N 21 0 R >>|' \
    -e 's|/AP << /N << /B 21 0 R /Off 22 0 R >> >>|/AP << /N 21 0 R >>|' "$work/form.pdf" > "$work/damaged.pdf"
mutool clean "$work/damaged.pdf" form-damaged.pdf 2>/dev/null

# A filled form to flatten: a text field, a checkbox on and one off (drawn at twice its size),
# a radio group, a hidden field and a push button.
{
    printf '%%PDF-1.7\n'
    printf '1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>\nendobj\n'
    printf '2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n'
    printf '3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /Helv 5 0 R >> >> /Annots [10 0 R 11 0 R 12 0 R 15 0 R 16 0 R 17 0 R 18 0 R] >>\nendobj\n'
    stream 4 "" 'BT /Helv 12 Tf 20 270 Td (Form) Tj ET'
    printf '5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n'
    printf '6 0 obj\n<< /Fields [10 0 R 11 0 R 12 0 R 14 0 R 17 0 R 18 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>\nendobj\n'
    widget='/Type /Annot /Subtype /Widget /P 3 0 R'
    printf '10 0 obj\n<< %s /FT /Tx /T (name) /V (Ada) /F 4 /Rect [20 220 170 244] /AP << /N 20 0 R >> >>\nendobj\n' "$widget"
    printf '11 0 obj\n<< %s /FT /Btn /T (agree) /V /Yes /AS /Yes /F 4 /Rect [20 180 40 200] /AP << /N << /Yes 21 0 R /Off 22 0 R >> >> >>\nendobj\n' "$widget"
    printf '12 0 obj\n<< %s /FT /Btn /T (later) /V /Off /AS /Off /F 4 /Rect [60 180 100 220] /AP << /N << /Yes 21 0 R /Off 22 0 R >> >> >>\nendobj\n' "$widget"
    printf '14 0 obj\n<< /FT /Btn /Ff 49152 /T (choice) /V /B /Kids [15 0 R 16 0 R] >>\nendobj\n'
    printf '15 0 obj\n<< %s /Parent 14 0 R /AS /Off /F 4 /Rect [20 140 40 160] /AP << /N << /A 21 0 R /Off 22 0 R >> >> >>\nendobj\n' "$widget"
    printf '16 0 obj\n<< %s /Parent 14 0 R /AS /B /F 4 /Rect [60 140 80 160] /AP << /N << /B 21 0 R /Off 22 0 R >> >> >>\nendobj\n' "$widget"
    printf '17 0 obj\n<< %s /FT /Tx /T (secret) /V (x) /F 2 /Rect [20 100 120 120] /AP << /N 23 0 R >> >>\nendobj\n' "$widget"
    printf '18 0 obj\n<< %s /FT /Btn /Ff 65536 /T (submit) /F 4 /Rect [150 100 250 130] /AP << /N 24 0 R >> >>\nendobj\n' "$widget"
    stream 20 "/Type /XObject /Subtype /Form /BBox [0 0 150 24] /Resources << /Font << /Helv 5 0 R >> >>" '/Tx BMC q BT /Helv 12 Tf 0 g 4 7 Td (Ada) Tj ET Q EMC'
    stream 21 "/Type /XObject /Subtype /Form /BBox [0 0 20 20]" '0 0 1 rg 2 2 16 16 re f'
    stream 22 "/Type /XObject /Subtype /Form /BBox [0 0 20 20]" '0 0 0 RG 1 w 0.5 0.5 19 19 re S'
    stream 23 "/Type /XObject /Subtype /Form /BBox [0 0 100 20]" '1 0 0 rg 0 0 100 20 re f'
    stream 24 "/Type /XObject /Subtype /Form /BBox [0 0 100 30]" '0.5 g 0 0 100 30 re f'
    printf 'trailer\n<< /Root 1 0 R >>\n%%%%EOF\n'
} > "$work/flatten.pdf"
mutool clean "$work/flatten.pdf" form-flatten.pdf 2>/dev/null

for f in text-pages.pdf page-tree.pdf form-fields.pdf form-damaged.pdf form-flatten.pdf; do
    qpdf --check "$f" >/dev/null
done
