#!/usr/bin/env bash
# The tests of unreadable files and read-only folders skip when run as
# root, for whom permissions do not hold. Under root (as in CI) this runs
# them again as an ordinary user, so they are never skipped everywhere.
source "$(dirname "$0")/lib/common.bash"

[ "$(id -u)" = 0 ] || skip "not root: these tests ran in their own programs"
command -v setpriv >/dev/null || fail "no setpriv (util-linux)"
# A user id of its own, so no account needs to exist (setpriv takes any id).
uid=$((400000 + $$ % 100000))
gid=$uid
as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }

chmod 755 "$WORK"
mkdir "$WORK/tmp"
chown "$uid:$gid" "$WORK/tmp"

declare -A wanted=(
  [test_sequence]="LoaderFile.AFileThatCannotBeOpenedFailsTheLoad"
  [test_inputs]="LogFile.AReadOnlyFolderKeepsTheOldFile"
  [test_card]="HidapiOpen.ANodeTheUserMayNotOpenIsARefusalByPermissions"
  [test_appcore]="SettingsReader.AFileWithoutReadPermissionGivesTheDefaults:SettingsWriter.AReadOnlyFolderKeepsTheOldFile:SettingsWriter.AReadOnlyFileIsNotReplaced"
)
for program in "${!wanted[@]}"; do
  path="$LORIMET_BUILD_DIR/tests/$program"
  as_user test -x "$path" || fail "$path cannot be run by user id $uid"
  filter=${wanted[$program]}
  out=$(cd "$WORK/tmp" && TMPDIR="$WORK/tmp" HOME="$WORK/tmp" as_user "$path" --gtest_filter="$filter" 2>&1) ||
    fail "$program as user id $uid: $out"
  count=$(tr ':' '\n' <<<"$filter" | wc -l)
  grep -q "\[  PASSED  \] $count test" <<<"$out" || fail "$program: not all of $filter passed: $out"
  grep -q "SKIPPED" <<<"$out" && fail "$program: skipped as user id $uid: $out"
done
echo "ok: the permission tests pass as a user of their own"
