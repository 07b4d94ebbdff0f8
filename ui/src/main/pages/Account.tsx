import { useEffect, useState } from "preact/hooks";
import { CircleUser, LogOut, RefreshCw, UserRound } from "lucide-preact";

import { useCore } from "../../shared/core";
import { errorText } from "../../shared/format";
import { useI18n } from "../../shared/i18n/context";
import { Button, PageHeader, Status } from "../../shared/ui/controls";
import { loadUsage } from "../usage";

export interface AuthState {
  is_signed_in: boolean;
  email: string | null;
}

const SIGNED_OUT: AuthState = { is_signed_in: false, email: null };

function asAuthState(value: unknown): AuthState {
  const state = value as Partial<AuthState> | null;
  return { is_signed_in: state?.is_signed_in === true, email: typeof state?.email === "string" ? state.email : null };
}

export function AccountPage() {
  const core = useCore();
  const { t, w } = useI18n();
  const [auth, setAuth] = useState<AuthState>(SIGNED_OUT);
  const [signingIn, setSigningIn] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState("");

  const load = async () => {
    try {
      let state = asAuthState(await core.invoke("cmd_auth_state"));
      setAuth(state);
      const usage = await loadUsage(core);
      state = { is_signed_in: usage.isSignedIn, email: usage.email ?? state.email };
      setAuth(state);
    } catch (failure) {
      setError(errorText(failure, "Could not load the account"));
    }
  };
  useEffect(() => void load(), [core]);

  const signIn = async (provider: "apple" | "google") => {
    setSigningIn(true);
    setError("");
    try {
      setAuth(asAuthState(await core.invoke("cmd_sign_in_oauth", { provider })));
      await load();
    } catch (failure) {
      setError(errorText(failure, "Sign-in failed"));
    } finally {
      setSigningIn(false);
    }
  };
  const refresh = async () => {
    setRefreshing(true);
    setError("");
    await load();
    setRefreshing(false);
  };
  const signOut = async () => {
    setError("");
    try {
      setAuth(asAuthState(await core.invoke("cmd_sign_out")));
    } catch (failure) {
      setError(errorText(failure, "Sign-out failed"));
    }
  };

  if (!auth.is_signed_in) {
    return (
      <div class="page">
        <div class="page-body centered">
          <div class="sign-in card">
            <span class="avatar" aria-hidden="true">
              <UserRound size={28} />
            </span>
            <h1>{t("account.signin_title", "Sign in to your account")}</h1>
            <p class="muted">{w("Cloud transcription on Windows requires an account.")}</p>
            <Button class="full" onClick={() => void signIn("apple")} disabled={signingIn}>
              {t("button.signin_apple", "Sign in with Apple")}
            </Button>
            <Button class="full" onClick={() => void signIn("google")} disabled={signingIn}>
              {t("button.signin_google", "Sign in with Google")}
            </Button>
            {signingIn && <Status tone="info">{t("account.signing_in", "Signing in...")}</Status>}
            {error && <Status tone="danger">{error}</Status>}
          </div>
        </div>
      </div>
    );
  }
  return (
    <div class="page">
      <PageHeader title={t("settings.account.title", "Account")} />
      <div class="page-body">
        <div class="card account-signed-in">
          <span class="avatar" aria-hidden="true">
            <CircleUser size={28} />
          </span>
          <div class="row-text">
            <div class="row-title">{t("account.signed_in", "Signed In")}</div>
            <div class="row-hint">{auth.email}</div>
          </div>
          <Button icon={RefreshCw} onClick={() => void refresh()} disabled={refreshing}>
            {refreshing ? "Refreshing" : "Refresh"}
          </Button>
        </div>
        {error && <Status tone="danger">{error}</Status>}
        <button type="button" class="link danger" onClick={() => void signOut()}>
          <LogOut size={14} aria-hidden="true" />
          {t("button.sign_out", "Sign Out")}
        </button>
      </div>
    </div>
  );
}
