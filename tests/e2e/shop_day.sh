#!/usr/bin/env bash
# A shop day, end to end: the real program under a real X server (Xvfb), driven only by
# keyboard events (xdotool), barcodes typed as a keyboard-wedge scanner does (digits, Enter).
# After each step the database file is read with the sqlite3 tool, read-only; a screenshot of
# the screen is saved into the output folder after each step. At the end the exported sales
# CSV is compared byte for byte and the sales PDF is read back with pdftotext.
#   shop_day.sh <tendexa program> <output folder>
set -euo pipefail

for tool in Xvfb xdotool sqlite3 pdftotext import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

PROGRAM="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
OUT="${2:?output folder}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
rm -f "$OUT"/*.png "$OUT"/*.csv "$OUT"/*.pdf "$OUT"/*.txt

WORK="$(mktemp -d)"
export HOME="$WORK/home"
export XDG_RUNTIME_DIR="$WORK/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ADMIN_PASSWORD=tienda24
CASHIER_PASSWORD=2580
export CAXORA_ADMIN_PASSWORD="$ADMIN_PASSWORD" CAXORA_CASHIER_PASSWORD="$CASHIER_PASSWORD"
unset QT_QPA_PLATFORM CAXORA_UPGRADE_PASSWORD
export LC_ALL=C.UTF-8
DB="$HOME/Documents/tendexa.db"

STEP="start"
SHOT=0
XVFB_PID=""
APP_PID=""
STARTED=$SECONDS
DAY="$(date +%F)"

stop_pid() {
  local pid="$1" i
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  [ -n "$APP_PID" ] && stop_pid "$APP_PID"
  [ -n "$XVFB_PID" ] && stop_pid "$XVFB_PID"
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT

shot() {
  SHOT=$((SHOT + 1))
  [ -n "${DISPLAY:-}" ] || return 0
  import -display "$DISPLAY" -window root "$(printf '%s/%02d_%s.png' "$OUT" "$SHOT" "$1")" 2>/dev/null || true
}

fail() {
  echo "FAIL in step \"$STEP\": $*" >&2
  shot "failed"
  if [ -s "$OUT/program.txt" ]; then
    echo "--- program output:" >&2
    tail -20 "$OUT/program.txt" >&2
  fi
  echo "(screenshots in $OUT)" >&2
  exit 1
}

# A step ends with a screenshot named after it.
step() {
  [ "$STEP" = "start" ] || shot "$(echo "$STEP" | tr -cs 'A-Za-z0-9' '_' | sed 's/_$//')"
  STEP="$1"
  echo "== $STEP ($((SECONDS - STARTED)) s)"
}

# Polls a condition (a shell command) until it holds or the time runs out.
wait_until() {
  local timeout="$1"; shift
  local end=$((SECONDS + timeout))
  while ! eval "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# One value from the database, read-only.
q() { sqlite3 -readonly -batch -noheader -separator '|' "$DB" "$1"; }

# Waits until the query answers the expected text.
expect_db() {
  local query="$1" expected="$2" timeout="${3:-10}" got=""
  local end=$((SECONDS + timeout))
  while :; do
    got="$(q "$query" 2>/dev/null || true)"
    [ "$got" = "$expected" ] && return 0
    [ "$SECONDS" -lt "$end" ] || fail "expected [$expected] from [$query], got [$got]"
    sleep 0.1
  done
}

# The program still runs (a crash would otherwise only show as a timeout).
alive() {
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
}

# Keyboard input to the program's window.
key() {
  alive
  xdotool key --clearmodifiers --delay 60 "$@"
  sleep 0.3
}
type_text() {
  alive
  xdotool type --clearmodifiers --delay 30 -- "$1"
  sleep 0.2
}
# A person typing a code: the digits, then Enter.
scan() {
  type_text "$1"
  key Return
}
# A wedge scanner: the digits and Enter (a carriage return, which X types as Return), 5 ms a key.
fast_scan() {
  alive
  xdotool type --clearmodifiers --delay 5 -- "$1"$'\r'
  sleep 0.4
}

start_display() {
  # Xvfb picks a free display number itself and writes it to the descriptor. Without -noreset
  # it would reset when the probe below disconnects, refusing the program that connects then.
  Xvfb -displayfd 3 -noreset -screen 0 1400x900x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.txt" 2>&1 &
  XVFB_PID=$!
  wait_until 10 "[ -s '$WORK/display' ]" || fail "Xvfb did not start: $(tail -3 "$WORK/xvfb.txt")"
  export DISPLAY=":$(head -1 "$WORK/display")"
  wait_until 10 "xdotool getdisplaygeometry" || fail "the X display $DISPLAY does not answer"
}

start_program() {
  "$PROGRAM" >"$OUT/program.txt" 2>&1 &
  APP_PID=$!
  wait_until 30 "xdotool search --onlyvisible --name '^Caxora\$'" || fail "the window did not appear"
  focus_window
}

# No window manager: the pointer rests on the window and the window takes the keyboard.
focus_window() {
  WINDOW="$(xdotool search --onlyvisible --name '^Caxora$' | head -1)"
  xdotool mousemove --window "$WINDOW" 640 20
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
  sleep 0.5
}

# A checksum of the strip where the signed-in window shows its side menu; on the login screen
# it is plain background.
# The window is looked up each time: a restore builds a new one.
menu_strip() {
  local window
  window="$(xdotool search --onlyvisible --name '^Caxora$' | head -1)"
  [ -n "$window" ] || return 0
  import -display "$DISPLAY" -window "$window" -crop 180x560+10+70 rgb:- 2>/dev/null | md5sum | cut -c1-32
}

sign_in() {
  # The login screen opens with the focus in "Usuario".
  key ctrl+a
  type_text "$1"
  key Tab
  type_text "$2"
  key Return
  wait_until 15 '[ "$(menu_strip)" != "$LOGIN_STRIP" ]' || fail "\"$1\" is not signed in: no side menu"
  # The shell hands the focus to its first screen once it is drawn.
  sleep 0.5
}

# From the first control of a screen, Shift+Tab reaches the last control of the side menu,
# "Cerrar sesión". Alt+N opens screen N with its first control focused.
sign_out_from_screen() {
  key "alt+$1"
  key shift+Tab
  key space
  wait_until 10 '[ "$(menu_strip)" = "$LOGIN_STRIP" ]' || fail "not signed out: the side menu is still shown"
  sleep 0.3
}

# ----------------------------------------------------------------------------------------
step "the program starts on a fresh file"
start_display
start_program
LOGIN_STRIP="$(menu_strip)"
wait_until 10 "[ -s '$DB' ]" || fail "no database file at $DB"
expect_db "SELECT usuario || ':' || rol FROM users ORDER BY usuario" $'admin:admin\ncajero:cajero'
expect_db "SELECT value FROM settings WHERE key = 'pago_tarjeta_activo'" "0"
expect_db "SELECT COUNT(*) FROM sales" "0"
ADMIN_ID="$(q "SELECT id FROM users WHERE usuario = 'admin'")"
CASHIER_ID="$(q "SELECT id FROM users WHERE usuario = 'cajero'")"

# Products of the day: four from the first-run catalogue, one the administrator adds.
COCA=7501055300120      # Coca-Cola 600ml, 18.00, stock 50
SABRITAS=7501011115323  # Sabritas Original 45g, 16.00, stock 30
PAN=7441029500127       # Pan Bimbo Blanco, 48.00, stock 20
LECHE=7501055363513     # Leche Lala 1L, 28.00, stock 25
GALLETAS=7501000911615  # Galletas Marías 170g, 14.00, stock 40
AGUA=7501055302741      # Agua Ciel 1L, 12.00, stock 60
CAFE=7509876543210      # added below: 62.50, bought at 45.00, stock 10
stock_of() { q "SELECT stock FROM products WHERE codigo_barras = '$1'"; }
expect_db "SELECT group_concat(stock, ',') FROM (SELECT stock FROM products WHERE codigo_barras IN
  ('$COCA','$SABRITAS','$PAN','$LECHE','$GALLETAS','$AGUA') ORDER BY codigo_barras)" "20,40,30,50,60,25"

# ----------------------------------------------------------------------------------------
step "the administrator signs in and switches card payment on (Alt+9)"
sign_in admin "$ADMIN_PASSWORD"
key alt+9
key space
expect_db "SELECT value FROM settings WHERE key = 'pago_tarjeta_activo'" "1"

# ----------------------------------------------------------------------------------------
step "the administrator adds a product in Inventario (Alt+2, Nuevo Producto)"
key alt+2
# The header's buttons: Sincronizar Celular (focused), Recibir Reabastecimiento, Gestionar
# Granel, Nuevo Producto.
key Tab Tab Tab
key space
sleep 0.3
type_text "Cafe Molido 250g"
key Tab
type_text "$CAFE"
key Tab
key ctrl+a
type_text "10"
key Tab
key ctrl+a
type_text "8"
key Tab
key ctrl+a
type_text "45"
key Tab
key ctrl+a
type_text "62.50"
key Return
expect_db "SELECT nombre || '|' || stock || '|' || stock_minimo || '|' || printf('%.2f', precio_compra) || '|'
  || printf('%.2f', precio_venta) || '|' || activo FROM products WHERE codigo_barras = '$CAFE'" "Cafe Molido 250g|10|8|45.00|62.50|1"
expect_db "SELECT COUNT(*) FROM products" "11"

# ----------------------------------------------------------------------------------------
step "the administrator signs out"
sign_out_from_screen 9

# ----------------------------------------------------------------------------------------
step "the cashier signs in and opens the register with 500 (Alt+3)"
sign_in cajero "$CASHIER_PASSWORD"
key alt+3
type_text "500"
key Return
expect_db "SELECT estado || '|' || printf('%.2f', monto_inicial) || '|' || id_usuario_apertura || '|' ||
  (fecha_cierre IS NULL) FROM cash_sessions" "abierta|500.00|$CASHIER_ID|1"
SESSION_ID="$(q "SELECT id FROM cash_sessions")"

# ----------------------------------------------------------------------------------------
step "three products at the counter (Alt+1), F5, paid in cash with change"
key alt+1
key ctrl+1
scan "$COCA"
scan "$SABRITAS"
scan "$CAFE"
scan "$COCA"
key F5
sleep 0.3
type_text "200"
shot "cash_dialog_with_change"
key Return
# 2 x 18.00 + 16.00 + 62.50
expect_db "SELECT COUNT(*) || '|' || tipo_pago || '|' || printf('%.2f', total) || '|' || id_usuario || '|' ||
  id_caja_sesion FROM sales" "1|efectivo|114.50|$CASHIER_ID|$SESSION_ID"
CASH_SALE="$(q "SELECT id FROM sales WHERE tipo_pago = 'efectivo'")"
expect_db "SELECT group_concat(line, ';') FROM (SELECT nombre_producto || ' x' || cantidad || ' ' ||
  printf('%.2f', precio_unitario) || '=' || printf('%.2f', subtotal) AS line FROM sale_items
  WHERE id_venta = '$CASH_SALE' ORDER BY nombre_producto)" \
  "Cafe Molido 250g x1 62.50=62.50;Coca-Cola 600ml x2 18.00=36.00;Sabritas Original 45g x1 16.00=16.00"
[ "$(stock_of "$COCA"),$(stock_of "$SABRITAS"),$(stock_of "$CAFE")" = "48,29,9" ] \
  || fail "stock after the cash sale: $(stock_of "$COCA"),$(stock_of "$SABRITAS"),$(stock_of "$CAFE"), expected 48,29,9"
expect_db "SELECT tipo || '|' || motivo || '|' || metodo_pago || '|' || printf('%.2f', monto) || '|' || id_usuario
  FROM cash_movements WHERE id_caja_sesion = '$SESSION_ID'" "entrada|Venta|efectivo|114.50|$CASHIER_ID"

# ----------------------------------------------------------------------------------------
step "a cart waits in Cuenta 1"
scan "$PAN"
scan "$GALLETAS"
sleep 0.3
# A cart lives in memory only: nothing is stored or taken from stock yet.
expect_db "SELECT COUNT(*) FROM sales" "1"
[ "$(stock_of "$PAN"),$(stock_of "$GALLETAS")" = "20,40" ] || fail "a cart changed the stock"

# ----------------------------------------------------------------------------------------
step "Cuenta 2 (Ctrl+2): two products paid by card (F6)"
key ctrl+2
sleep 0.3
scan "$LECHE"
scan "$AGUA"
key F6
sleep 0.3
key Return
expect_db "SELECT COUNT(*) || '|' || printf('%.2f', total) || '|' || id_caja_sesion FROM sales
  WHERE tipo_pago = 'tarjeta'" "1|40.00|$SESSION_ID"
CARD_SALE="$(q "SELECT id FROM sales WHERE tipo_pago = 'tarjeta'")"
expect_db "SELECT group_concat(line, ';') FROM (SELECT nombre_producto || ' x' || cantidad AS line FROM sale_items
  WHERE id_venta = '$CARD_SALE' ORDER BY nombre_producto)" "Agua Ciel 1L x1;Leche Lala 1L x1"
[ "$(stock_of "$LECHE"),$(stock_of "$AGUA"),$(stock_of "$PAN")" = "24,59,20" ] \
  || fail "stock after the card sale: $(stock_of "$LECHE"),$(stock_of "$AGUA"),$(stock_of "$PAN"), expected 24,59,20"
expect_db "SELECT group_concat(m, ';') FROM (SELECT tipo || ' ' || motivo || ' ' || metodo_pago || ' ' ||
  printf('%.2f', monto) AS m FROM cash_movements ORDER BY fecha, metodo_pago)" \
  "entrada Venta efectivo 114.50;entrada Venta tarjeta 40.00"

# ----------------------------------------------------------------------------------------
step "the Cuenta 1 cart goes on credit to a new customer (Ctrl+1, F7)"
key ctrl+1
key F7
sleep 0.3
type_text "Juan Perez"
key Return
expect_db "SELECT COUNT(*) || '|' || printf('%.2f', total) || '|' || id_caja_sesion FROM sales
  WHERE tipo_pago = 'fiado'" "1|62.00|$SESSION_ID"
CREDIT_SALE="$(q "SELECT id FROM sales WHERE tipo_pago = 'fiado'")"
expect_db "SELECT group_concat(line, ';') FROM (SELECT nombre_producto || ' x' || cantidad AS line FROM sale_items
  WHERE id_venta = '$CREDIT_SALE' ORDER BY nombre_producto)" "Galletas Marías 170g x1;Pan Bimbo Blanco x1"
expect_db "SELECT nombre_cliente || '|' || id_venta || '|' || printf('%.2f', monto_original) || '|' ||
  printf('%.2f', monto_pendiente) || '|' || pagado FROM debts" "Juan Perez|$CREDIT_SALE|62.00|62.00|0"
[ "$(stock_of "$PAN"),$(stock_of "$GALLETAS")" = "19,39" ] \
  || fail "stock after the sale on credit: $(stock_of "$PAN"),$(stock_of "$GALLETAS"), expected 19,39"
# A sale on credit brings no money into the register.
expect_db "SELECT COUNT(*) FROM cash_movements" "2"

# ----------------------------------------------------------------------------------------
step "a withdrawal from the register (Alt+3)"
key alt+3
# The focus is in "Monto"; Enter in "Motivo" records it.
type_text "30"
key Tab
type_text "Compra de hielo"
key Return
expect_db "SELECT tipo || '|' || motivo || '|' || metodo_pago || '|' || printf('%.2f', monto) || '|' || id_usuario
  FROM cash_movements WHERE tipo = 'salida'" "salida|Compra de hielo|efectivo|30.00|$CASHIER_ID"

# ----------------------------------------------------------------------------------------
step "a partial payment on the credit account (Alt+4)"
key alt+4
key ctrl+f
type_text "Juan"
key Down
key Return
key a
sleep 0.3
type_text "20"
key Return
expect_db "SELECT printf('%.2f', monto_original) || '|' || printf('%.2f', monto_pendiente) || '|' || pagado
  FROM debts" "62.00|42.00|0"
expect_db "SELECT tipo || '|' || motivo || '|' || metodo_pago || '|' || printf('%.2f', monto) || '|' || id_caja_sesion
  FROM cash_movements WHERE motivo LIKE 'Abono%'" "entrada|Abono de fiado|efectivo|20.00|$SESSION_ID"

# ----------------------------------------------------------------------------------------
step "the register closes (Cerrar Caja)"
key alt+3
# The focus is in the withdrawal's "Monto"; "Cerrar Caja" is the control before it.
key shift+Tab
key space
sleep 0.3
# The confirmation opens on "Cancelar": Enter alone keeps the register open.
key Return
expect_db "SELECT estado FROM cash_sessions" "abierta"
key space
sleep 0.3
key Tab
key Return
# Opening 500 + cash 114.50 + payment 20 - withdrawal 30; card 40 is counted apart.
expect_db "SELECT estado || '|' || printf('%.2f', monto_final_esperado) || '|' || (fecha_cierre IS NOT NULL)
  FROM cash_sessions" "cerrada|604.50|1"
expect_db "SELECT printf('%.2f', SUM(CASE WHEN metodo_pago = 'tarjeta' THEN monto ELSE 0 END)) FROM cash_movements
  WHERE tipo = 'entrada'" "40.00"
sleep 0.3
shot "closing_summary"
# The closing summary: "Aceptar" has the focus.
key Return

# ----------------------------------------------------------------------------------------
step "the cashier signs out"
sign_out_from_screen 3

# ----------------------------------------------------------------------------------------
step "the administrator exports the day's sales (Alt+7, Día, CSV and PDF)"
sign_in admin "$ADMIN_PASSWORD"
key alt+7
sleep 0.5
# The focus is on the first period chip, "Día".
key space
sleep 0.5
# Día, Semana, Mes, Año, Custom, Actualizar, then "CSV Ventas" and "PDF Ventas".
key Tab Tab Tab Tab Tab Tab
key space
wait_until 10 "ls '$HOME'/Documents/ventas_*.csv" || fail "no sales CSV in the documents folder"
key Tab
key space
wait_until 15 "ls '$HOME'/Documents/ventas_*.pdf" || fail "no sales PDF in the documents folder"
CSV="$(ls "$HOME"/Documents/ventas_*.csv | head -1)"
PDF="$(ls "$HOME"/Documents/ventas_*.pdf | head -1)"
cp "$CSV" "$OUT/ventas.csv"
# The PDF is written through a temporary file; wait until it is complete.
wait_until 10 "pdftotext -layout '$PDF' '$OUT/ventas.txt'" || fail "the sales PDF cannot be read"
cp "$PDF" "$OUT/ventas.pdf"

# ----------------------------------------------------------------------------------------
step "the exported CSV and PDF match the day"
# "Día" is the calendar day: a run across midnight splits the day's sales.
[ "$(date +%F)" = "$DAY" ] || fail "the run crossed midnight, so \"Día\" no longer holds every sale; run it again"
# Newest first: the sale on credit, the card sale, the cash sale. Lines end in CRLF.
line_of() { q "SELECT substr(id, 1, 8) || ',' || fecha FROM sales WHERE id = '$1'"; }
printf '%s\r\n%s\r\n%s\r\n%s' "ID,Fecha,Total,Tipo de Pago" \
  "$(line_of "$CREDIT_SALE"),\$62.00,fiado" \
  "$(line_of "$CARD_SALE"),\$40.00,tarjeta" \
  "$(line_of "$CASH_SALE"),\$114.50,efectivo" >"$OUT/ventas_expected.csv"
cmp -s "$OUT/ventas.csv" "$OUT/ventas_expected.csv" \
  || fail "the sales CSV differs from the day's sales: $(diff <(cat -A "$OUT/ventas_expected.csv") <(cat -A "$OUT/ventas.csv") | head -10)"

# The summary boxes: sales 114.50 + 40.00 + 62.00; profit 2 x 6.00 + 6.00 + 17.50 + 6.00 + 6.00
# + 13.00 + 6.00; 3 sales; average 72.17. The closed session: opening 500.00, takings 114.50 +
# 40.00 + 20.00, withdrawals 30.00, cash expected 604.50.
for text in "Mi Tienda" "Reporte de Ventas" "Total Ventas" "Ganancias" "# Ventas" "Promedio" \
  "No hay sesión de caja activa." "Sesiones Cerradas Recientes" "Top Productos" "Coca-Cola 600ml"; do
  grep -qF -- "$text" "$OUT/ventas.txt" || fail "the sales PDF does not show \"$text\""
done
for row in '\$216\.50 +\$66\.50 +3 +\$72\.17' '\$500\.00 +\$174\.50 +\$30\.00 +\$604\.50' \
  'Coca-Cola 600ml +2 +\$36\.00'; do
  grep -qE -- "$row" "$OUT/ventas.txt" || fail "the sales PDF has no row matching /$row/"
done

# ----------------------------------------------------------------------------------------
step "closing the register left a checked backup of the day"
BACKUPS="$HOME/Documents/Respaldos Caxora"
wait_until 15 "ls '$BACKUPS'/caxora-respaldo-*.db" || fail "no backup in $BACKUPS"
BACKUP="$(ls "$BACKUPS"/caxora-respaldo-*.db | tail -1)"
[ "$(sqlite3 -readonly "$BACKUP" 'PRAGMA integrity_check')" = "ok" ] || fail "the backup $BACKUP fails its check"
[ "$(sqlite3 -readonly "$BACKUP" "SELECT (SELECT COUNT(*) FROM sales) || '|' || group_concat(estado) FROM cash_sessions")" \
  = "3|cerrada" ] || fail "the backup does not hold the closed day"
expect_db "SELECT value <> '' FROM settings WHERE key = 'ultimo_respaldo'" "1"

# ----------------------------------------------------------------------------------------
step "the administrator renames the shop, then restores the backup by keyboard (Alt+9)"
key alt+9
# The card switch has the focus; the shop's name is next.
key Tab
key ctrl+a
type_text "Abarrotes Lupita"
key Return
expect_db "SELECT value FROM settings WHERE key = 'nombre_tienda'" "Abarrotes Lupita"
# Guardar, the backups' folder, Elegir carpeta, its Guardar, Respaldar ahora, Restaurar respaldo…
key Tab Tab Tab Tab Tab Tab
key Return
sleep 0.5
# The newest backup is chosen: Enter checks it and shows what it holds.
key Return
sleep 1.5
shot "restore_summary"
# Enter asks; the question opens on "Cancelar", Tab moves to "Restaurar".
key Return
sleep 0.3
key Tab
key Return
wait_until 30 "ls '$HOME'/Documents/tendexa-antes-de-restaurar-*.db" || fail "the current file was not set aside"
wait_until 30 '[ "$(menu_strip)" = "$LOGIN_STRIP" ]' || fail "Caxora did not come back at the sign-in screen"
# A restore builds a new window, which must take the keyboard by itself: nothing here gives it.
expect_db "SELECT value FROM settings WHERE key = 'nombre_tienda'" "Mi Tienda"
expect_db "SELECT COUNT(*) FROM sales" "3"
ASIDE="$(ls "$HOME"/Documents/tendexa-antes-de-restaurar-*.db | head -1)"
[ "$(sqlite3 -readonly "$ASIDE" "SELECT value FROM settings WHERE key = 'nombre_tienda'")" = "Abarrotes Lupita" ] \
  || fail "the file set aside does not hold the change made after the backup"
grep -q "Respaldo restaurado" "$OUT/program.txt" || fail "the program did not say the backup was restored"

step "the restored file works: the administrator signs in again"
sleep 0.5
sign_in admin "$ADMIN_PASSWORD"

# ----------------------------------------------------------------------------------------
step "scans at 5 ms a key after counter buttons and inside dialogs change nothing but the cart"
# A second register of the day, opened by the administrator (Alt+3).
key alt+3
type_text "100"
key Return
expect_db "SELECT COUNT(*) FROM cash_sessions WHERE estado = 'abierta'" "1"
SESSION2="$(q "SELECT id FROM cash_sessions WHERE estado = 'abierta'")"
# What no scan may change: sales, movements, credit accounts, settings (the shop's name).
footprint() {
  q "SELECT (SELECT COUNT(*) FROM sales) || '|' || (SELECT COUNT(*) FROM cash_movements) || '|' ||
    (SELECT group_concat(nombre_cliente || '=' || printf('%.2f', monto_pendiente)) FROM debts) || '|' ||
    (SELECT group_concat(key || '=' || value) FROM (SELECT key, value FROM settings ORDER BY key))"
}
FOOTPRINT="$(footprint)"
unchanged() { expect_db "SELECT (SELECT COUNT(*) FROM sales) || '|' || (SELECT COUNT(*) FROM cash_movements) || '|' ||
    (SELECT group_concat(nombre_cliente || '=' || printf('%.2f', monto_pendiente)) FROM debts) || '|' ||
    (SELECT group_concat(key || '=' || value) FROM (SELECT key, value FROM settings ORDER BY key))" "$FOOTPRINT" 3; }
key alt+1
key ctrl+1
fast_scan "$COCA"
# Tab from the scan field: Cobro Manual, the line's three buttons, Cobrar, Pago con Tarjeta,
# Venta a Fiado, Cancelar Venta; Space empties the cart, then a scan.
key Tab Tab Tab Tab Tab Tab Tab Tab
key space
fast_scan "$AGUA"
unchanged
# "Cobro Manual" focused: the scan's Enter does not open its dialog.
key Tab
fast_scan "$LECHE"
unchanged
shot "scanned_over_buttons"
# The card dialog (F6) has "Confirmar Cobro" focused: a scan is refused, nothing is charged.
key F6
sleep 0.3
fast_scan "$COCA"
unchanged
key Escape
# The credit dialog (F7) on the existing account: "Pedro" matches nobody, so Enter charges
# nobody; a scan inside it is refused too.
key F7
sleep 0.3
type_text "Pedro"
key Return
unchanged
fast_scan "$COCA"
unchanged
key Escape
# "Activar 2° Espacio" (before the scan field, Shift+Tab): the next scan goes to Cuenta 1.
key shift+Tab
key space
fast_scan "$GALLETAS"
unchanged
shot "after_the_second_space_button"
key shift+Tab
key space
# The cash dialog (F5): a scan in "Monto recibido" is refused; a person's 100 and Enter charge.
key F5
sleep 0.3
fast_scan "$COCA"
unchanged
type_text "100"
key Return
expect_db "SELECT tipo_pago || '|' || printf('%.2f', total) || '|' || id_caja_sesion FROM sales
  WHERE id_caja_sesion = '$SESSION2'" "efectivo|54.00|$SESSION2"
expect_db "SELECT group_concat(line, ';') FROM (SELECT nombre_producto || ' x' || cantidad AS line FROM sale_items
  WHERE id_venta = (SELECT id FROM sales WHERE id_caja_sesion = '$SESSION2') ORDER BY nombre_producto)" \
  "Agua Ciel 1L x1;Galletas Marías 170g x1;Leche Lala 1L x1"
expect_db "SELECT value FROM settings WHERE key = 'nombre_tienda'" "Mi Tienda"

# ----------------------------------------------------------------------------------------
step "a cash sale rung up by mistake is voided by the cashier with the administrator's password (F10)"
sign_out_from_screen 1
sign_in cajero "$CASHIER_PASSWORD"
key ctrl+1
COCA_BEFORE="$(stock_of "$COCA")"
DRAWER="SELECT printf('%.2f', (SELECT monto_inicial FROM cash_sessions WHERE id = '$SESSION2') + COALESCE(SUM(
  CASE WHEN tipo = 'entrada' THEN monto ELSE -monto END), 0)) FROM cash_movements
  WHERE id_caja_sesion = '$SESSION2' AND metodo_pago = 'efectivo'"
DRAWER_BEFORE="$(q "$DRAWER")"
fast_scan "$COCA"
key F5
sleep 0.3
type_text "20"
key Return
expect_db "SELECT COUNT(*) FROM sales WHERE id_caja_sesion = '$SESSION2'" "2"
MISTAKE="$(q "SELECT id FROM sales WHERE id_caja_sesion = '$SESSION2' ORDER BY fecha DESC LIMIT 1")"
[ "$(stock_of "$COCA")" = "$((COCA_BEFORE - 1))" ] || fail "the sale did not take the Coca-Cola"
# The void opens on "Cancelar"; Tab: the reason, the administrator's user and password.
key F10
sleep 0.5
key Tab
type_text "Cobrada por error"
key Tab
type_text "admin"
key Tab
type_text "$ADMIN_PASSWORD"
key Return
expect_db "SELECT anulada FROM sales WHERE id = '$MISTAKE'" "1" 15
expect_db "SELECT tipo || '|' || printf('%.2f', total) || '|' || (id_usuario = '$CASHIER_ID') || '|' ||
  (id_autoriza = '$ADMIN_ID') || '|' || motivo FROM sale_returns WHERE id_venta = '$MISTAKE'" \
  "anulacion|18.00|1|1|Cobrada por error"
[ "$(stock_of "$COCA")" = "$COCA_BEFORE" ] || fail "the void did not put the Coca-Cola back"
expect_db "$DRAWER" "$DRAWER_BEFORE"
expect_db "SELECT motivo || '|' || printf('%.2f', monto) FROM cash_movements WHERE tipo = 'salida'
  AND id_caja_sesion = '$SESSION2'" "Devolución|18.00"
expect_db "SELECT nombre_usuario || '|' || tipo FROM activity_log WHERE descripcion LIKE '%Cobrada por error%'" \
  "Cajero|Anulación"
shot "sale_voided"
sign_out_from_screen 1
sign_in admin "$ADMIN_PASSWORD"

step "a network printer on loopback: the administrator sets it in Ajustes (Alt+9, Alt+T)"
# The "printer" keeps each connection's bytes as a file job001, job002, ...
PRINTS="$WORK/printer"
mkdir -p "$PRINTS"
PRINTER_PID=""
PRINTER_PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
start_printer() {
  python3 - "$PRINTER_PORT" "$PRINTS" >"$WORK/printer.txt" 2>&1 <<'PY' &
import os, socket, sys
port, folder = int(sys.argv[1]), sys.argv[2]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(5)
while True:
    conn, _ = server.accept()
    data = b""
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    conn.close()
    path = os.path.join(folder, "job%03d" % (len(os.listdir(folder)) + 1))
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.rename(path + ".part", path)
PY
  PRINTER_PID=$!
  wait_until 10 "ss -ltn | grep -q '127.0.0.1:$PRINTER_PORT '" || fail "the loopback printer did not start"
}
trap '[ -n "$PRINTER_PID" ] && stop_pid "$PRINTER_PID"; cleanup' EXIT
# The job's text (code page bytes as they are), and whether it holds a drawer pulse.
job_text() { LC_ALL=C tr -c '\n -~' '.' <"$PRINTS/$1"; }
has_pulse() { od -An -tx1 -v "$PRINTS/$1" | tr -d ' \n' | grep -q '1b700019fa'; }
expect_job() {
  local job="$1"; shift
  wait_until 10 "[ -s '$PRINTS/$job' ]" || fail "the printer received no $job"
  local text
  text="$(job_text "$job")"
  for want in "$@"; do
    grep -qF -- "$want" <<<"$text" || fail "$job does not show \"$want\": $(head -c 600 <<<"$text")"
  done
}
start_printer
key alt+9
key alt+t
# "Sin impresora" -> "Red (IP)"; then the address, paper, code page, PDF folder, the two checks.
key Down
key Tab
type_text "127.0.0.1:$PRINTER_PORT"
key Tab Tab Tab Tab
key space
key Tab
key space
key Tab
key Return
expect_db "SELECT group_concat(key || '=' || value, ';') FROM (SELECT key, value FROM settings WHERE key IN
  ('impresora_tipo', 'impresora_direccion', 'imprimir_ticket', 'abrir_cajon') ORDER BY key)" \
  "abrir_cajon=1;impresora_direccion=127.0.0.1:$PRINTER_PORT;impresora_tipo=red;imprimir_ticket=1"

step "a cash sale by keyboard prints its ticket and opens the drawer"
key alt+1
key ctrl+1
fast_scan "$COCA"
fast_scan "$COCA"
key F5
sleep 0.3
type_text "50"
key Return
expect_db "SELECT printf('%.2f', total) || '|' || numero_ticket FROM sales ORDER BY numero_ticket DESC LIMIT 1" "36.00|6"
expect_job job001 "Mi Tienda" "Ticket:" "000006" "Coca-Cola 600ml" "2     18.00      36.00" "TOTAL" "\$36.00" \
  "Recibido:" "\$50.00" "Cambio:" "\$14.00" "Efectivo" "Gracias por su compra"
has_pulse job001 || fail "the cash sale's ticket has no drawer pulse"

step "the printer is unplugged: the next sale is stored and a notice says so"
stop_pid "$PRINTER_PID"
PRINTER_PID=""
fast_scan "$AGUA"
key F5
sleep 0.3
type_text "20"
key Return
expect_db "SELECT printf('%.2f', total) || '|' || numero_ticket FROM sales ORDER BY numero_ticket DESC LIMIT 1" "12.00|7"
wait_until 10 "grep -q 'no se pudo imprimir Ticket 7' '$OUT/program.txt'" || fail "the failed ticket was not reported"
sleep 0.3
shot "printer_unplugged"
[ ! -e "$PRINTS/job002" ] || fail "a ticket reached an unplugged printer"

step "the printer is back: F9 prints the last ticket"
start_printer
key F9
expect_job job002 "000007" "Agua Ciel 1L" "\$12.00" "Recibido:" "\$20.00" "Cambio:" "\$8.00"
expect_db "SELECT COUNT(*) FROM sales WHERE numero_ticket = 7" "1"

step "closing the register prints the numbered closing"
key alt+3
key shift+Tab
key space
sleep 0.3
key Tab
key Return
expect_db "SELECT numero_corte || '|' || (id_usuario_cierre = (SELECT id FROM users WHERE usuario = 'admin'))
  FROM cash_sessions WHERE id = '$SESSION2'" "2|1"
expect_job job003 "CORTE DE CAJA" "000002" "Monto inicial" "\$100.00" "Cobros en efectivo" "\$102.00" \
  "EFECTIVO ESPERADO" "\$202.00" "Administrador"
has_pulse job003 || fail "the closing did not open the drawer"
sleep 0.3
shot "closing_printed"
key Return
stop_pid "$PRINTER_PID"
PRINTER_PID=""

step "the void's ticket is reprinted from Historial de Ventas (Alt+6, F9, Down, Enter)"
start_printer
key alt+6
sleep 0.5
# Tab from the date button to the list; the voided sale is the third newest (tickets 7, 6, 5).
key Tab Tab Tab Tab Tab Tab
key Down Down
key F9
sleep 0.3
key Down
key Return
expect_job job004 "ANULACI" "*** COPIA ***" "Devoluci" "000001" "Ticket de venta:" "000005" "Cajero" \
  "Administrador" "Motivo: Cobrada por error" "Coca-Cola 600ml" "TOTAL DEVUELTO" "\$18.00" "Efectivo"
! has_pulse job004 || fail "a copy opened the drawer"
sleep 0.3
shot "void_reprinted"
stop_pid "$PRINTER_PID"
PRINTER_PID=""

step "the administrator opens Bitácora with Alt+0: the void is listed, and so is the printer set in Ajustes"
key alt+0
# The first filter has the focus; Tab: Hasta, Usuario, Tipo, "Exportar CSV".
key Tab Tab Tab Tab
key Return
wait_until 10 "ls '$HOME/Documents'/bitacora_*.csv" || fail "Bitácora did not export its list"
LOG_CSV="$(ls "$HOME/Documents"/bitacora_*.csv | head -1)"
grep -q 'Cajero,Anulación,.*Cobrada por error' "$LOG_CSV" || fail "the void is not listed: $(head -5 "$LOG_CSV")"
grep -q 'Administrador,Ajustes,Impresora: tipo,ninguna,red' "$LOG_CSV" || fail "the printer change is not listed"
shot "activity_log"

# The file itself is sound after the day.
expect_db "PRAGMA integrity_check" "ok"
step "done"
echo "PASS: the shop day took $((SECONDS - STARTED)) s"
