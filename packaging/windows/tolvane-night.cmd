@echo off
rem Tolvane's nightly run on Windows, for the Task Scheduler (tolvane-task.xml runs it)
rem or by hand. Set the BBS's paths and the options below; tolvane.exe is looked for
rem beside this file. See tolvane.txt for the options and the exit codes.
setlocal

rem The BBS system directory, the one that holds CONFIG.RA.
set RA=C:\RA
rem For RA under vDOS or DOSBox, drive C: of the BBS is a folder on the Windows disk:
rem set TOLVANE_DRIVE_C=D:\BBS\C

rem Standard output (the final figures and the summary line) and standard error (the
rem lines that explain an ending) go to a log beside this file.
"%~dp0tolvane.exe" /EA,1 /WA,2 /LA,3 /C20 /R5 /D10 /M1 >>"%~dp0night.log" 2>&1

rem IF ERRORLEVEL n is true for n or more, so the codes are tested from the highest down,
rem straight after the run: in a .cmd file even SET starts ERRORLEVEL again from 0.
rem 255: stopped (the console closed, a log-off, a shutdown). 17 to 254: Windows error
rem codes of an unexpected failure (above 254 they end with 254) and 18; 16: USERS.BBS
rem changed meanwhile; 15: another RA version; 14: a file stayed locked; 8 to 13: the
rem base or a board or template; 7: already done today; 6: the command line or a
rem file that cannot be written; 4 and 5: no room, or aborted; 1 to 3: RA, CONFIG.RA,
rem USERS.BBS.
if errorlevel 255 goto later
if errorlevel 17 goto sysop
if errorlevel 16 goto later
if errorlevel 15 goto sysop
if errorlevel 14 goto later
if errorlevel 8 goto sysop
if errorlevel 7 goto done
if errorlevel 6 goto sysop
if errorlevel 4 goto later
if errorlevel 1 goto sysop

:done
rem Done, or already done today.
exit /b 0

:later
echo %DATE% %TIME% tolvane: run again later (exit code %ERRORLEVEL%)>>"%~dp0night.log"
exit /b %ERRORLEVEL%

:sysop
echo %DATE% %TIME% tolvane: needs the sysop (exit code %ERRORLEVEL%)>>"%~dp0night.log"
exit /b %ERRORLEVEL%
