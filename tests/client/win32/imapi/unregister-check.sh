#!/bin/sh
# Unregisters the broker with Wine's regsvr32 as a CTest fixture's cleanup,
# then checks that its keys are gone and the providers' key stays:
#   unregister-check.sh REGSVR-SH DLL CLSID LIBID WINE-RUN PREFIX LOADER
regsvr=$1 dll=$2 clsid=$3 libid=$4
shift 4
sh "$regsvr" unregister "$dll" "$@" || exit 1
# The keys are looked up in the first desktop's prefix only.
export TQ_EVERY_DESKTOP=
rc=0
for key in 'HKCR\Ostrel.QuilletAPI' 'HKCR\Ostrel.QuilletAPI.1' "HKCR\\CLSID\\$clsid" "HKCR\\TypeLib\\$libid"; do
  if "$@" reg query "$key" >/dev/null 2>&1; then
    echo "unregistration left $key"
    rc=1
  fi
done
if ! "$@" reg query 'HKLM\SOFTWARE\Ostrel\Quillet' >/dev/null 2>&1; then
  echo 'unregistration removed HKLM\SOFTWARE\Ostrel\Quillet'
  rc=1
fi
[ $rc = 0 ] && echo "the broker's keys are gone"
exit $rc
